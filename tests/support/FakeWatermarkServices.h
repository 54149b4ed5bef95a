#pragma once

#include "model/WatermarkServices.h"

#include <QtCore/QList>

#include <map>

// Services of the shell, canvas, catalogue and filters as the model's tests need them; installed for the
// life of the object.
class FakeWatermarkServices : public WatermarkServices
{
public:
    FakeWatermarkServices() { InstallWatermarkServices(this); }
    ~FakeWatermarkServices() override { InstallWatermarkServices(nullptr); }

    float imageWidth = 0, imageHeight = 0;
    double editedId = 0;
    int refreshCount = 0;
    bool tracking = false;
    std::map<double, ClipArtFacts> clipArt;
    bool filterCodec = false;
    KwStr password = KwStr(kHiddenTextDefaultPassword);

    float GetImageWidth() override { return imageWidth; }
    float GetImageHeight() override { return imageHeight; }
    double GetEditedWatermarkId() override { return editedId; }
    void SetEditedWatermarkId(double id) override { editedId = id; }
    void RefreshEditedWatermark() override { ++refreshCount; }
    bool IsCanvasTracking() override { return tracking; }
    KwStr GetHiddenTextDefaultPassword() override { return password; }
    bool FindClipArtById(double id, ClipArtFacts* facts) override
    {
        auto it = clipArt.find(id);
        if (it == clipArt.end()) return false;
        *facts = it->second;
        return true;
    }
    bool FindFirstBorderFrame(ClipArtFacts*) override { return false; }
    bool FindClipArtByName(const KwStr& name, ClipArtFacts* facts) override
    {
        for (auto& [id, item] : clipArt)
            if (item.name.IsEqualNoCase(name)) {
                *facts = item;
                return true;
            }
        return false;
    }
    bool GetSystemFilter(const KwStr& name, PhotoFilter* filter) override
    {
        if (!(name == "CIBloom") && !(name == "CISepiaTone")) return false;
        filter->name = name;
        filter->displayName = KwStr("%@ filter", name);
        PhotoFilter::Param* param = filter->params.NewItem(0);
        param->type = 2;
        param->name = "inputIntensity";
        param->values[0] = 0.5f;
        return true;
    }
    // A plain text form of the filter: name and first values.
    bool HasFilterCodec() override { return filterCodec; }
    QByteArray EncodeFilter(const PhotoFilter& filter) override
    {
        QByteArray bytes = filter.name.GetQString().toUtf8();
        for (const auto& p : filter.params)
            bytes += "|" + p.name.GetQString().toUtf8() + "=" + QByteArray::number(p.values[0]);
        return bytes;
    }
    bool DecodeFilter(const QByteArray& bytes, PhotoFilter* filter) override
    {
        const QList<QByteArray> parts = bytes.split('|');
        if (parts.isEmpty() || parts[0].isEmpty()) return false;
        filter->name = QString::fromUtf8(parts[0]);
        filter->displayName = KwStr("%@ filter", filter->name);
        for (int i = 1; i < parts.size(); ++i) {
            const QList<QByteArray> kv = parts[i].split('=');
            if (kv.size() != 2) return false;
            PhotoFilter::Param* p = filter->params.NewItem(filter->params.numberOfItems);
            p->type = 2;
            p->name = QString::fromUtf8(kv[0]);
            p->values[0] = kv[1].toFloat();
        }
        return true;
    }
};

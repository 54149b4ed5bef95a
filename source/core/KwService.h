#pragma once

#include "KwMainThread.h"

#include <atomic>
#include <functional>
#include <type_traits>
#include <vector>

// The one shape of a service that a lower library declares and an upper one installs: a named slot that
// holds a function or an interface pointer atomically, answers its default until something is installed,
// and says who installs it. Every slot is listed (KwServiceBase::All), so the application's start-up can
// log each service still on its default after the libraries' install calls (KwServiceBase::LogDefaults).
//
// Installing happens on the main thread (asserted), at start-up before other threads use the service;
// tests install fakes and restore the default with nullptr. Reading is safe from any thread.
class KwServiceBase
{
public:
    KwServiceBase(const KwServiceBase&) = delete;
    KwServiceBase& operator=(const KwServiceBase&) = delete;

    [[nodiscard]] const char* GetName() const { return name; }
    // The install call that replaces the default ("KwImaging_Install" ...).
    [[nodiscard]] const char* GetInstaller() const { return installer; }
    [[nodiscard]] virtual bool IsDefault() const = 0;

    // Every service of the process, in the order they were made.
    [[nodiscard]] static std::vector<const KwServiceBase*> All();
    // Logs one line for each service still on its default; answers how many there are.
    static int LogDefaults();
    // What every service holds now; the answer's call installs it again, on the main thread (a test leaves
    // the services as it found them).
    [[nodiscard]] static std::function<void()> SaveAll();

protected:
    KwServiceBase(const char* name, const char* installer);
    virtual ~KwServiceBase();
    // A call that installs again what this service holds now.
    [[nodiscard]] virtual std::function<void()> SaveInstalled() const = 0;

private:
    const char* name;
    const char* installer;
};

template <class T>
class KwService final : public KwServiceBase
{
    static_assert(std::is_pointer_v<T>, "a service holds a function or an interface pointer");

public:
    KwService(const char* name, const char* installer, T fallback)
        : KwServiceBase(name, installer), fallback(fallback)
    {}

    // The installed value, else the default.
    [[nodiscard]] T Get() const
    {
        const T value = installed.load(std::memory_order_acquire);
        return value ? value : fallback;
    }
    operator T() const { return Get(); }
    [[nodiscard]] T GetDefault() const { return fallback; }

    // Installs a value on the main thread; nullptr restores the default.
    void Install(T value)
    {
        KW_ASSERT_MAIN_THREAD();
        installed.store(value == fallback ? nullptr : value, std::memory_order_release);
    }
    KwService& operator=(T value)
    {
        Install(value);
        return *this;
    }
    [[nodiscard]] bool IsDefault() const override
    {
        return installed.load(std::memory_order_acquire) == nullptr;
    }

protected:
    [[nodiscard]] std::function<void()> SaveInstalled() const override
    {
        auto* self = const_cast<KwService*>(this);
        const T value = installed.load(std::memory_order_acquire);
        return [self, value] { self->Install(value); };
    }

private:
    std::atomic<T> installed{nullptr};
    const T fallback;
};

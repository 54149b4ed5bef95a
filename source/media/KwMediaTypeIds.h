#pragma once

#include "core/KwFileType.h"

// Type identifiers of the media kinds beyond those that core/KwFileType.h names. Each is a row of the
// file-type table (or, for Live Photos, a kind that no file of this platform has).
inline constexpr char kKwMediaTypeAVIF[] = "public.avif";
inline constexpr char kKwMediaTypeWebP[] = "org.webmproject.webp";
inline constexpr char kKwMediaTypeDNG[] = "com.adobe.raw-image";
inline constexpr char kKwMediaTypeRawImage[] = "public.camera-raw-image";
inline constexpr char kKwMediaTypeSVG[] = "public.svg-image";
inline constexpr char kKwMediaTypeLivePhoto[] = "com.apple.live-photo";
inline constexpr char kKwMediaTypeAVI[] = "public.avi";
inline constexpr char kKwMediaTypeM4V[] = "com.apple.m4v-video";
inline constexpr char kKwMediaTypeAudio[] = "public.audio";

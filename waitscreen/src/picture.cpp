/*
 * Turns a picture file into a 32-bit bitmap already laid over the background colour. LoadPicture
 * picks the format from the extension, reads the whole file into memory and hands the bytes to one
 * of three loaders. The two metafile loaders meet in DrawMetafile, which fills the background
 * first and plays the picture over it, while LoadRaster decodes to premultiplied pixels and blends
 * them with the background at the end. Both ways fit the size to the screen before a bitmap is
 * created. A failure travels back as text in the result, which is what ok() tests.
 */
#include "picture.h"

#include <wincodec.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "owners/com.h"
#include "resource.h"
#include "texts.h"

namespace waitscreen {

namespace {

// Pictures larger than this are not splash pictures; refusing them keeps a broken file
// from exhausting memory.
constexpr LONGLONG kLargestFile = 256LL * 1024 * 1024;
// In pixels. At this limit a row takes 16384 * 4 = 65536 bytes and a whole picture 1 GiB, so the
// stride and buffer size in LoadRaster stay within 32 bits.
constexpr int kLargestSide = 16384;

struct FileBytes {
    std::vector<std::uint8_t> bytes;
    // A Win32 code. With anything but ERROR_SUCCESS the bytes are not to be used, as a failed read
    // may have filled only part of them.
    DWORD error = ERROR_SUCCESS;
};

FileBytes ReadWholeFile(const std::wstring& path) {
    FileBytes result;
    owners::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        result.error = ::GetLastError();
        return result;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) {
        result.error = ::GetLastError();
        return result;
    }
    // Checked before the buffer is allocated; it also guarantees that the cast to DWORD in the
    // read below loses nothing.
    if (size.QuadPart > kLargestFile) {
        result.error = ERROR_FILE_TOO_LARGE;
        return result;
    }
    result.bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD done = 0;
    // An empty file skips the read and comes back as no bytes and no error. ReadFile can succeed
    // with fewer bytes than asked for, so the count is compared as well.
    if (!result.bytes.empty() &&
        (!::ReadFile(file.get(), result.bytes.data(), static_cast<DWORD>(result.bytes.size()), &done, nullptr) ||
         done != result.bytes.size())) {
        // A short read may leave no error code; end of file stands in for it, so that the caller
        // still sees a failure.
        result.error = ::GetLastError() ? ::GetLastError() : ERROR_HANDLE_EOF;
    }
    return result;
}

// The vertical resolution, which the metafile loaders use for both directions.
int ScreenDpi() {
    owners::ScreenDc screen;
    return ::GetDeviceCaps(screen.get(), LOGPIXELSY);
}

// A top-down 32-bit bitmap; `bits` receives its pixels.
owners::UniqueGdiObject CreatePictureBitmap(PixelSize size, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.width;
    // The negative height puts the top row first in memory, the order in which CopyPixels delivers
    // rows.
    info.bmiHeader.biHeight = -size.height;
    info.bmiHeader.biPlanes = 1;
    // With four bytes per pixel the rows need no padding, so the stride is exactly width * 4, as
    // LoadRaster assumes.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return owners::UniqueGdiObject(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0));
}

bool SizeAcceptable(PixelSize size) {
    return size.width > 0 && size.height > 0 && size.width <= kLargestSide && size.height <= kLargestSide;
}

// The code may be a Win32 error or an HRESULT cast to DWORD; SystemMessage takes both.
PictureResult ReadFailure(const std::wstring& path, DWORD code) {
    PictureResult result;
    result.error = LoadText(IDS_CANNOT_READ, {path, SystemMessage(code)});
    return result;
}

// Expects a size already fitted to the screen and leaves the metafile with the caller. The size is
// still checked, because FitWithin hands back a zero side unchanged, for instance from a frame
// without width.
PictureResult DrawMetafile(HENHMETAFILE metafile, PixelSize size, COLORREF background, const std::wstring& path) {
    if (!SizeAcceptable(size)) return ReadFailure(path, static_cast<DWORD>(ERROR_INVALID_DATA));
    void* bits = nullptr;
    PictureResult result;
    result.picture.bitmap = CreatePictureBitmap(size, &bits);
    if (!result.picture.bitmap) return ReadFailure(path, ::GetLastError());
    result.picture.size = size;
    owners::UniqueDc dc(::CreateCompatibleDC(nullptr));
    owners::Selection selected(dc.get(), result.picture.bitmap.get());
    const RECT whole{0, 0, size.width, size.height};
    // A metafile paints only where its records draw, so the whole bitmap gets the background
    // first; playing it before the fill would wipe the picture out.
    owners::UniqueGdiObject brush(::CreateSolidBrush(background));
    ::FillRect(dc.get(), &whole, static_cast<HBRUSH>(brush.get()));
    ::PlayEnhMetaFile(dc.get(), metafile, &whole);
    return result;
}

PictureResult LoadEnhancedMetafile(const std::vector<std::uint8_t>& bytes, COLORREF background, PixelSize screen,
                                   const std::wstring& path) {
    owners::UniqueEnhMetaFile metafile(::SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()));
    ENHMETAHEADER header{};
    if (!metafile || ::GetEnhMetaFileHeader(metafile.get(), sizeof(header), &header) == 0)
        return ReadFailure(path, static_cast<DWORD>(ERROR_INVALID_DATA));
    // The frame gives a physical size, so the pixel size depends on the resolution of the screen.
    const PixelSize size = EnhancedMetafileSize(header.rclFrame.left, header.rclFrame.top, header.rclFrame.right,
                                                header.rclFrame.bottom, ScreenDpi());
    return DrawMetafile(metafile.get(), FitWithin(size, screen), background, path);
}

PictureResult LoadPlaceableMetafile(const std::vector<std::uint8_t>& bytes, COLORREF background, PixelSize screen,
                                    const std::wstring& path) {
    const auto header = ReadPlaceableHeader(bytes.data(), bytes.size(), ScreenDpi());
    // A header with nothing after it is refused too, which keeps the length passed on below at one
    // byte or more.
    if (!header || bytes.size() <= kPlaceableHeaderSize) return ReadFailure(path, static_cast<DWORD>(ERROR_INVALID_DATA));
    // MM_ANISOTROPIC lets width and height scale independently, with the extents given in 0.01 mm.
    METAFILEPICT picture{MM_ANISOTROPIC, header->widthHimetric, header->heightHimetric, nullptr};
    // The placeable header is not part of the metafile proper, so the conversion starts right
    // after it. The result is an enhanced metafile, which lets both kinds share DrawMetafile.
    owners::UniqueEnhMetaFile metafile(::SetWinMetaFileBits(static_cast<UINT>(bytes.size() - kPlaceableHeaderSize),
                                                            bytes.data() + kPlaceableHeaderSize, nullptr, &picture));
    if (!metafile) return ReadFailure(path, static_cast<DWORD>(ERROR_INVALID_DATA));
    return DrawMetafile(metafile.get(), FitWithin(header->size, screen), background, path);
}

// GIF is the fallback, so only raster formats may be passed; LoadPicture has dealt with the
// metafiles and Unknown before it gets here.
const GUID& ContainerFor(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bitmap: return GUID_ContainerFormatBmp;
        case PictureFormat::Icon: return GUID_ContainerFormatIco;
        case PictureFormat::Png: return GUID_ContainerFormatPng;
        case PictureFormat::Jpeg: return GUID_ContainerFormatJpeg;
        default: return GUID_ContainerFormatGif;
    }
}

// Raster pictures go through the platform's imaging decoders, chosen by the extension
// (not by sniffing the content), frame 0.
PictureResult LoadRaster(PictureFormat format, std::vector<std::uint8_t>& bytes, COLORREF background,
                         PixelSize screen, const std::wstring& path) {
    owners::ComPtr<IWICImagingFactory> factory;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) return ReadFailure(path, static_cast<DWORD>(hr));
    owners::ComPtr<IWICStream> stream;
    hr = factory->CreateStream(stream.put());
    // The stream reads from this memory without copying it, so the bytes must outlive the stream
    // and the decoder; they belong to the caller. From here on each step runs only if the earlier
    // ones succeeded, and the first failing code is the one reported.
    if (SUCCEEDED(hr)) hr = stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()));
    owners::ComPtr<IWICBitmapDecoder> decoder;
    if (SUCCEEDED(hr)) hr = factory->CreateDecoder(ContainerFor(format), nullptr, decoder.put());
    if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand);
    owners::ComPtr<IWICBitmapFrameDecode> frame;
    if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.put());
    owners::ComPtr<IWICFormatConverter> converter;
    if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(converter.put());
    // Premultiplied blue-green-red-alpha is both the byte order of the 32-bit bitmap and the form
    // CompositeOver works on.
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    UINT width = 0, height = 0;
    if (SUCCEEDED(hr)) hr = converter->GetSize(&width, &height);
    if (FAILED(hr)) return ReadFailure(path, static_cast<DWORD>(hr));
    // The unsigned comparison comes before the casts to int, so a huge value cannot turn negative
    // unnoticed. SizeAcceptable then adds the refusal of zero sides.
    if (width > static_cast<UINT>(kLargestSide) || height > static_cast<UINT>(kLargestSide) ||
        !SizeAcceptable({static_cast<int>(width), static_cast<int>(height)}))
        return ReadFailure(path, static_cast<DWORD>(ERROR_INVALID_DATA));
    // A picture larger than the screen is scaled down by the decoder's scaler.
    const PixelSize size = FitWithin({static_cast<int>(width), static_cast<int>(height)}, screen);
    // Borrowed, not owned: it points at the converter or, after scaling, at the scaler, and both
    // live until the function returns.
    IWICBitmapSource* source = converter.get();
    owners::ComPtr<IWICBitmapScaler> scaler;
    if (size.width != static_cast<int>(width) || size.height != static_cast<int>(height)) {
        hr = factory->CreateBitmapScaler(scaler.put());
        if (SUCCEEDED(hr))
            hr = scaler->Initialize(converter.get(), static_cast<UINT>(size.width), static_cast<UINT>(size.height),
                                    WICBitmapInterpolationModeFant);
        if (FAILED(hr)) return ReadFailure(path, static_cast<DWORD>(hr));
        source = scaler.get();
        // Stride, buffer size and pixel count below must describe the scaled picture. A 2048 x 100
        // picture on a 1024 x 768 screen becomes 1024 x 50, with a stride of 4096 and 204800 bytes
        // in all.
        width = static_cast<UINT>(size.width);
        height = static_cast<UINT>(size.height);
    }

    PictureResult result;
    void* bits = nullptr;
    result.picture.bitmap = CreatePictureBitmap(size, &bits);
    if (!result.picture.bitmap) return ReadFailure(path, ::GetLastError());
    const UINT stride = width * 4;
    hr = source->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits));
    if (FAILED(hr)) return ReadFailure(path, static_cast<DWORD>(hr));
    ::GdiFlush();
    // Pending GDI work has to be flushed before the pixels of a DIB section are touched directly.
    // Blending comes last, since it overwrites the alpha that the blend itself depends on.
    CompositeOver(static_cast<std::uint8_t*>(bits), static_cast<std::size_t>(width) * height, GetRValue(background),
                  GetGValue(background), GetBValue(background));
    result.picture.size = size;
    return result;
}

}  // namespace

PictureResult LoadPicture(const std::wstring& path, COLORREF background, PixelSize screen) {
    const PictureFormat format = PictureFormatFor(path);
    // Decided before the file is touched, so an unknown extension is reported even when the file
    // does not exist.
    if (format == PictureFormat::Unknown) {
        PictureResult result;
        result.error = LoadText(IDS_EXTENSION_NOT_RECOGNISED, {ExtensionOf(path)});
        return result;
    }
    FileBytes file = ReadWholeFile(path);
    if (file.error != ERROR_SUCCESS) {
        PictureResult result;
        result.error = LoadText(IDS_CANNOT_OPEN, {path, SystemMessage(file.error)});
        return result;
    }
    // Unknown has already returned, so the default case receives bitmap, icon, PNG, JPEG and GIF.
    switch (format) {
        case PictureFormat::EnhancedMetafile: return LoadEnhancedMetafile(file.bytes, background, screen, path);
        case PictureFormat::Metafile: return LoadPlaceableMetafile(file.bytes, background, screen, path);
        default: return LoadRaster(format, file.bytes, background, screen, path);
    }
}

}  // namespace waitscreen

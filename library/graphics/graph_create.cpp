/*
 * Creates and refills graphs from decoded images, files, raw pixels and parts of other graphs,
 * under the shared creation settings in GraphCreateSettings. A new graph gets a handle, then a
 * GraphSurface from SetupGraphSurface (Direct3D pieces when hardware is active, otherwise a memory
 * image), then its pixels through TransferImageToGraphTexture. Part graphs share a source's
 * surface through its reference count. Divided loads build one base graph, cut it into cells with
 * CreateGraphPart and free the base. SurfaceRows decodes non-interlaced PNG rows band by band
 * straight into a memory-image surface, which AdoptGraphSurface can wrap in a handle.
 */
#include "library/graphics/graph_create.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "library/core/log.h"
#include "library/core/memory.h"
#include "library/core/message_pump.h"
#include "library/file/file_table.h"
#include "library/graphics/color_convert.h"
#include "library/graphics/d3d9/d3d_texture.h"
#include "library/graphics/draw_state.h"
#include "library/graphics/graph_direct_load.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/image_load.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/movie_graph.h"
#include "platform/win32/win32_system.h"

GraphCreateSettingsState GraphCreateSettings = {0, 0, 1, 0, 0, 0, 0, 0};

namespace {

// Treated as paletted when there is one byte per pixel and no compression.
bool IsPaletted(const GraphImage* image) {
  return image->format.bytesPerPixel == 1 && image->format.compression == 0;
}

// BuildGraphFromGraphImage and ReloadGraphFromGraphImage call this before and after a transfer, so
// the caller's images are flipped and then flipped back.
void MirrorImages(GraphImage* rgb, GraphImage* alpha) {
  MirrorGraphImage(rgb);
  if (alpha != nullptr) MirrorGraphImage(alpha);
}

// The palette index whose entry is the transparent colour, compared as the
// memory image keeps its palette (24 bits, or RGB565 for 16-bit images); 0
// when no entry matches.
uint32_t TransparentPaletteIndex(const ColorFormat& format, int32_t depthKind, uint32_t rgb) {
  const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t* e = format.palette[i];  // blue, green, red
    // In 16-bit, both sides are reduced to RGB565 before comparing. For example, 0xFF00FF gives
    // 0xF81F, so any entry with red and blue of 0xF8 or more and green below 4 matches.
    const bool same = depthKind == MemImgDepth16
                          ? ((e[2] & 0xF8u) << 8 | (e[1] & 0xFCu) << 3 | e[0] >> 3) ==
                                ((r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3)
                          : (e[0] | e[1] << 8u | static_cast<uint32_t>(e[2]) << 16) == (b | g << 8 | r << 16);
    if (same) return i;
  }
  // A result of 0 is the same whether entry 0 matches or no entry does.
  return 0;
}

const char* kDivideFailure = "グラフィックの分割に失敗しました in CreateDivGraphFromGraphImage\n";

}  // namespace

// ---------------------------------------------------------------- settings

int SetGraphCreateBitDepth(int32_t bits) {
  GraphCreateSettings.bitDepth = bits;
  return 0;
}
int GetGraphCreateBitDepth() { return GraphCreateSettings.bitDepth; }
int SetDrawableGraphFlag(int32_t flag) {
  GraphCreateSettings.drawableFlag = flag;
  return 0;
}
int GetDrawableGraphFlag() { return GraphCreateSettings.drawableFlag; }
int SetGraphTransColorFlag(int32_t flag) {
  GraphCreateSettings.transColorFlag = flag;
  return 0;
}
int GetGraphTransColorFlag() { return GraphCreateSettings.transColorFlag; }
int SetEmptyGraphAlphaFlag(int32_t flag) {
  GraphCreateSettings.emptyGraphAlphaFlag = flag;
  return 0;
}
int GetEmptyGraphAlphaFlag() { return GraphCreateSettings.emptyGraphAlphaFlag; }
int SetGraphKeepFlag(int32_t flag) {
  GraphCreateSettings.keepFlag = flag;
  return 0;
}
int GetGraphKeepFlag() { return GraphCreateSettings.keepFlag; }
int GetMovieGraphFlag() { return GraphCreateSettings.movieGraphFlag; }
int SetGraphTransferOption(int32_t flag) {
  // Stored inverted. A flag of 0 sets transferOptionInverse, which the transfers here turn into
  // useTransColor 0, and SurfaceRows into keyToAlpha 0.
  GraphCreateSettings.transferOptionInverse = !flag;
  return 0;
}

// ---------------------------------------------------------------- loading

ObjectHandle LoadGraphFile(const char* fileName, int32_t flag) {
  // The flag is inverted into the flags argument; the file is loaded unmirrored in movie mode 0.
  return CreateGraphFromFile(fileName, !flag, 0, 0);
}

ObjectHandle CreateGraphFromFile(const char* fileName, int32_t flags, int32_t mirror, int32_t movieMode) {
  if (!GraphicsInitialised) return -1;
  // Pumps window messages until the application is active again, so a load waits while the
  // application is in the background.
  WaitWhileInactive();
  // Only an unmirrored load tries the direct-surface path; mirroring works on a decoded
  // GraphImage.
  if (mirror != 1) {
    // The picture straight into its surface where it can be.
    int32_t width = 0, height = 0;
    if (GraphSurface* surface = LoadDirectSurface(fileName, &width, &height))
      return AdoptGraphSurface(surface, width, height, fileName);
  }
  GraphImage rgb{}, alpha{};
  const int loaded =
      LoadGraphImageFile(fileName, nullptr, 0, 0, nullptr, 0, AlphaImageFromFile, &rgb, 0, &alpha);
  if (loaded >= 0) {
    // Only a result of exactly 0 brings the separate alpha image along; a positive result uses rgb
    // alone.
    GraphImage* alphaImage = loaded == 0 ? &alpha : nullptr;
    // The images are mirrored here, and mirrorToo 0 stops BuildGraphFromGraphImage from flipping
    // them again.
    if (mirror == 1) MirrorImages(&rgb, alphaImage);
    const ObjectHandle graph = BuildGraphFromGraphImage(&rgb, alphaImage, flags, mirror, 0);
    if (graph != -1) SetGraphFileName(graph, fileName, -1);
    // Both decoded images are released whether or not the graph was made.
    ReleaseGraphImage(&rgb);
    if (alphaImage != nullptr) ReleaseGraphImage(alphaImage);
    return graph;
  }
  // When the file does not load as a picture, it is opened only to check that it exists, then
  // handed to OpenMovieGraph as a movie.
  const FileId file = FileStreamOpen(fileName, 0, 1, 0);
  if (file == 0) {
    WriteErrorLogFormat("グラフィックファイル %s がありません", fileName);
    return -1;
  }
  FileStreamClose(file);
  return OpenMovieGraph(fileName, movieMode);
}

int LoadDividedGraph(const char* fileName, int32_t count, int32_t xcount, int32_t ycount, int32_t w, int32_t h,
                     ObjectHandle* handles, int32_t flag) {
  return LoadDividedGraphBody(fileName, count, xcount, ycount, w, h, handles, !flag, 0);
}

int LoadDividedGraphBody(const char* fileName, int32_t count, int32_t xcount, int32_t ycount, int32_t w,
                         int32_t h, ObjectHandle* handles, int32_t flags, int32_t mirror) {
  WaitWhileInactive();
  // With count above 0 the handles array is required. Every slot starts at -1, so on any failure
  // it holds no stale handles.
  if (handles == nullptr && count > 0) return -1;
  for (int32_t i = 0; i < count; ++i) handles[i] = -1;
  int result;
  GraphImage rgb{}, alpha{};
  GraphImage* alphaImage = nullptr;
  int32_t width = 0, height = 0;
  // The direct-surface path needs an unmirrored load and initialised graphics; otherwise the file
  // is decoded into GraphImages.
  GraphSurface* surface = mirror != 1 && GraphicsInitialised ? LoadDirectSurface(fileName, &width, &height) : nullptr;
  if (surface != nullptr) {
    // The picture went straight into its surface.
    const ObjectHandle base = AdoptGraphSurface(surface, width, height, nullptr);
    // CutGraphIntoCells frees the base either way, so only the cells outlive this call.
    result = base == -1 ? -1 : CutGraphIntoCells(base, width, count, xcount, ycount, w, h, handles, mirror);
    if (base == -1) WriteErrorLog(kDivideFailure);
  } else {
    const int loaded =
        LoadGraphImageFile(fileName, nullptr, 0, 0, nullptr, 0, AlphaImageFromFile, &rgb, 0, &alpha);
    if (loaded < 0) {
      WriteErrorLogFormat("右記のグラフィックファイルのロードに失敗しました：%s", fileName);
      return -1;
    }
    alphaImage = loaded == 0 ? &alpha : nullptr;
    if (mirror == 1) MirrorImages(&rgb, alphaImage);
    result = CreateDivGraphFromGraphImage(&rgb, alphaImage, count, xcount, ycount, w, h, handles, flags, mirror, 0);
  }
  // The cells share one name record.
  ObjectHandle named = -1;
  // Only the first cell's record carries the file name; later cells point at it through
  // SetGraphFileName's third argument. If naming a cell fails, the next cell is tried. Nothing is
  // named unless result is 0, and the loop stops at the first -1 handle.
  for (int32_t i = 0; result == 0 && i < count && handles[i] != -1; ++i) {
    if (named == -1) {
      if (SetGraphFileName(handles[i], fileName, -1) == 0) named = handles[i];
    } else {
      SetGraphFileName(handles[i], nullptr, named);
    }
  }
  ReleaseGraphImage(&rgb);
  if (alphaImage != nullptr) ReleaseGraphImage(alphaImage);
  return result;
}

int CreateDivGraphFromGraphImage(GraphImage* rgb, GraphImage* alpha, int32_t count, int32_t xcount,
                                 int32_t ycount, int32_t w, int32_t h, ObjectHandle* handles, int32_t flags,
                                 int32_t mirror, int32_t) {
  if (handles == nullptr && count > 0) return -1;
  // Every handle that is not made reads -1, whatever happens below.
  for (int32_t i = 0; i < count; ++i) handles[i] = -1;
  // mirrorToo is 0 because the caller already mirrored the images; only the cell positions below
  // follow mirror.
  const ObjectHandle base = BuildGraphFromGraphImage(rgb, alpha, flags, mirror, 0);
  if (base == -1) {
    WriteErrorLog(kDivideFailure);
    return -1;
  }
  // rgb->width is the base's width, which the mirrored cell positions are measured from.
  return CutGraphIntoCells(base, rgb->width, count, xcount, ycount, w, h, handles, mirror);
}

int CutGraphIntoCells(ObjectHandle base, int32_t imageWidth, int32_t count, int32_t xcount, int32_t ycount,
                      int32_t w, int32_t h, ObjectHandle* handles, int32_t mirror) {
  int32_t made = 0;
  // Cells are made row by row, left to right, until count is reached. When xcount times ycount is
  // below count, the remaining handles keep -1 and the result is still 0.
  for (int32_t row = 0; row < ycount && made < count; ++row) {
    for (int32_t column = 0; column < xcount && made < count; ++column) {
      // A mirrored image has its first column at its right end.
      const int64_t x = mirror == 1 ? static_cast<int64_t>(imageWidth) - static_cast<int64_t>(column + 1) * w
                                    : static_cast<int64_t>(column) * w;
      const int64_t y = static_cast<int64_t>(row) * h;
      // A position outside the int32 range counts as a failed cell rather than being truncated.
      const ObjectHandle cell =
          x < INT32_MIN || x > INT32_MAX || y > INT32_MAX
              ? -1
              : CreateGraphPart(static_cast<int32_t>(x), static_cast<int32_t>(y), w, h, base);
      // One failed cell frees every cell made so far and the base, so a failure leaves no cells
      // behind.
      if (cell == -1) {
        WriteErrorLog(kDivideFailure);
        for (int32_t i = 0; i < made; ++i) {
          FreeGraph(handles[i]);
          handles[i] = -1;
        }
        FreeGraph(base);
        return -1;
      }
      handles[made++] = cell;
    }
  }
  // Each cell took a reference on the base's surface in AttachGraphPart, so the base handle itself
  // can go.
  FreeGraph(base);
  return 0;
}

ObjectHandle BuildGraphFromGraphImage(GraphImage* rgb, GraphImage* alpha, int32_t flags, int32_t mirror,
                                      int32_t mirrorToo) {
  // Each format's unused-bits mask is recomputed before the surface is chosen and the pixels
  // converted.
  RecalcUnusedBitsMask(&rgb->format);
  if (alpha != nullptr) RecalcUnusedBitsMask(&alpha->format);
  const ObjectHandle graph = NewGraphFromGraphImage(rgb, alpha, flags);
  if (graph == -1) return -1;
  // The flip comes after the surface is made and is undone after the transfer, so the caller's
  // images come back as given.
  const bool flip = mirror == 1 && mirrorToo == 1;
  if (flip) MirrorImages(rgb, alpha);
  // transColor is saved and restored around the transfer, so nothing the transfer does to it
  // outlasts this call.
  const uint32_t transColor = GraphCreateSettings.transColor;
  // A null file name and source (0, 0) send the whole image into the graph. On failure the new
  // handle is freed.
  const int result = TransferGraphImageToGraph(nullptr, rgb, alpha, 0, 0, graph, 0);
  GraphCreateSettings.transColor = transColor;
  if (flip) MirrorImages(rgb, alpha);
  if (result != 0) {
    FreeGraph(graph);
    return -1;
  }
  return graph;
}

ObjectHandle NewGraphFromGraphImage(GraphImage* rgb, GraphImage* alpha, int32_t) {
  if (!GraphicsInitialised) return -1;
  WaitWhileInactive();
  // A separate alpha image must match the colour image's size exactly.
  if (alpha != nullptr && (alpha->width != rgb->width || alpha->height != rgb->height)) return -1;
  const ObjectHandle graph = AllocGraphHandle();
  const bool alphaBits = rgb->format.alphaWidth != 0;
  // Alpha comes from alpha bits in the colour format or from a separate image. A palette is kept
  // only for a paletted image with neither.
  const int32_t alphaChannel = alphaBits || alpha != nullptr ? 1 : 0;
  const int32_t palette = IsPaletted(rgb) && !alphaBits && alpha == nullptr ? 1 : 0;
  // mipLevels 0 becomes -1, which MakeGraphFormatRequest turns into one level.
  const int32_t mip = rgb->mipLevels != 0 ? static_cast<int32_t>(rgb->mipLevels) : -1;
  // The whole image is transferred next (BuildGraphFromGraphImage).
  if (SetupGraphSurface(mip, graph, rgb->width, rgb->height, alphaChannel, palette,
                        static_cast<int32_t>(rgb->format.compression), 1) != 0) {
    FreeGraph(graph);
    return -1;
  }
  return graph;
}

int ReloadGraphFromGraphImage(GraphImage* rgb, GraphImage* alpha, ObjectHandle handle, int32_t, int32_t mirror,
                              int32_t mirrorToo) {
  const GraphRecord* graph = GetGraphRecordChecked(handle);
  // Reloading never resizes. The graph, and any alpha image, must match rgb's size; otherwise the
  // call returns -1 and changes nothing.
  if (graph == nullptr || graph->width != rgb->width || graph->height != rgb->height) return -1;
  if (alpha != nullptr && (alpha->width != rgb->width || alpha->height != rgb->height)) return -1;
  const bool flip = mirror == 1 && mirrorToo == 1;
  if (flip) MirrorImages(rgb, alpha);
  const PixelRect whole = {0, 0, rgb->width, rgb->height};
  // The whole image goes in at (0, 0), using the transparent colour unless
  // SetGraphTransferOption(0) was called. Any non-zero result is reported as -1.
  const int result = TransferImageToGraphTexture(handle, &whole, 0, 0, rgb, alpha,
                                                 !GraphCreateSettings.transferOptionInverse, 0);
  if (flip) MirrorImages(rgb, alpha);
  return result == 0 ? 0 : -1;
}

int ReloadGraphFromMemoryImage(const void* data, int32_t size, ObjectHandle handle, int32_t mirror) {
  GraphImage rgb{}, alpha{};
  const int loaded =
      LoadGraphImageFile(nullptr, data, size, 1, nullptr, 0, AlphaImageFromMemory, &rgb, 0, &alpha);
  if (loaded < 0) return -1;
  GraphImage* alphaImage = loaded == 0 ? &alpha : nullptr;
  // Mirrored once here; the reload is then asked for no further flips.
  if (mirror == 1) MirrorImages(&rgb, alphaImage);
  const int result = ReloadGraphFromGraphImage(&rgb, alphaImage, handle, 0, 0, 0);
  ReleaseGraphImage(&rgb);
  if (alphaImage != nullptr) ReleaseGraphImage(alphaImage);
  return result;
}

int ReloadGraphFromImageData(const char* sourceName, const void* pixels, int32_t pitch, const ColorFormat* format,
                             int32_t width, int32_t height, const PixelRect* rect, const int32_t* origin,
                             ObjectHandle handle) {
  if (!GraphicsInitialised || pixels == nullptr || format == nullptr || rect == nullptr) return -1;
  // Block data has no rectangle to cut: raw data is plain pixels.
  if (format->compression != 0) return -1;
  GraphRecord* graph = GetGraphRecordChecked(handle);
  if (graph == nullptr) return -1;
  // The rectangle must lie within the given width and height. It need not fit the graph, because
  // the software transfer cuts it to the surface.
  if (rect->left < 0 || rect->top < 0 || rect->right > width || rect->bottom > height) return -1;
  GraphImage image{};
  image.format = *format;
  image.width = width;
  image.height = height;
  image.pitch = pitch;
  // The image borrows the caller's pixels without copying them; the const is cast away only to fit
  // GraphImage.
  image.pixels = static_cast<uint8_t*>(const_cast<void*>(pixels));
  // origin shifts where the rectangle lands. For example, with rect left 40 and origin x 8, the
  // pixels go to surface x 32, and sourceX records 32.
  const int32_t x = rect->left - (origin != nullptr ? origin[0] : 0);
  const int32_t y = rect->top - (origin != nullptr ? origin[1] : 0);
  SetGraphFileName(handle, sourceName, -1);
  graph->sourceX = x;
  graph->sourceY = y;
  // surfaceRelative 1 means x and y are surface coordinates, not offsets inside the graph.
  return TransferImageToGraphTexture(handle, rect, x, y, &image, nullptr, !GraphCreateSettings.transferOptionInverse,
                                     1);
}

int ReloadGraphFromPlainImage(GraphImage* rgb, ObjectHandle handle) {
  return ReloadGraphFromGraphImage(rgb, nullptr, handle, 0, 0, 0);
}

int TransferGraphImageToGraph(const char* fileName, GraphImage* rgb, GraphImage* alpha, int32_t srcX,
                              int32_t srcY, ObjectHandle handle, uint32_t loadFlag) {
  if (!GraphicsInitialised) return -1;
  GraphRecord* graph = GetGraphRecordChecked(handle);
  if (graph == nullptr) return -1;
  SetGraphFileName(handle, fileName, -1);
  graph->sourceX = srcX;
  graph->sourceY = srcY;
  graph->loadFlag = loadFlag;
  // The source rectangle is the graph's size starting at (srcX, srcY), summed in 64 bits before
  // narrowing; it lands at the graph's own (0, 0).
  const PixelRect rect = {srcX, srcY, static_cast<int32_t>(static_cast<int64_t>(srcX) + graph->width),
                          static_cast<int32_t>(static_cast<int64_t>(srcY) + graph->height)};
  return TransferImageToGraphTexture(handle, &rect, 0, 0, rgb, alpha, !GraphCreateSettings.transferOptionInverse,
                                     0);
}

// ---------------------------------------------------------------- empty and part graphs

ObjectHandle CreateEmptyGraph(int32_t w, int32_t h) {
  WaitWhileInactive();
  const ObjectHandle graph = AllocGraphHandle();
  // Mip -1 means one level. Alpha follows emptyGraphAlphaFlag, with no palette and no compression.
  if (SetupGraphSurface(-1, graph, w, h, GraphCreateSettings.emptyGraphAlphaFlag, 0, 0) != 0) {
    FreeGraph(graph);
    return -1;
  }
  return graph;
}

ObjectHandle CreateGraphPart(int32_t x, int32_t y, int32_t w, int32_t h, ObjectHandle source) {
  // While DrawSuppressed is set, no graph is made and 0 is returned.
  if (DrawSuppressed) return 0;
  const GraphRecord* record = GetGraphRecordChecked(source);
  if (record == nullptr) return -1;
  // The part's corner must lie inside the source, and a size running past the edge is cut. For
  // example, a 100-wide source with x 80 and w 40 gives w 20.
  if (x < 0 || x >= record->width || y < 0 || y >= record->height) return -1;
  if (w > record->width - x) w = record->width - x;
  if (h > record->height - y) h = record->height - y;
  const ObjectHandle graph = AllocGraphHandle();
  if (AttachGraphPart(graph, source, x, y, w, h) != 0) {
    FreeGraph(graph);
    return -1;
  }
  return graph;
}

int AttachGraphPart(ObjectHandle handle, ObjectHandle source, int32_t x, int32_t y, int32_t w, int32_t h) {
  GraphRecord* graph = GetGraphRecordChecked(handle);
  const GraphRecord* from = GetGraphRecordChecked(source);
  // The target must have no surface yet, and the source must have one.
  if (graph == nullptr || from == nullptr || from->surface == nullptr || graph->surface != nullptr) return -1;
  graph->surface = from->surface;
  // The part shares the source's surface instead of copying its pixels; referenceCount counts the
  // graphs that use it.
  ++graph->surface->referenceCount;
  SetGraphFileName(handle, nullptr, source);
  // Offsets add up, so a part of a part is placed in the first surface. For example, a source at
  // surface x 64 with x 16 gives surfaceX 80.
  graph->sourceX = from->sourceX + x;
  graph->sourceY = from->sourceY + y;
  graph->loadFlag = from->loadFlag;
  graph->surfaceX = from->surfaceX + x;
  graph->surfaceY = from->surfaceY + y;
  graph->width = w;
  graph->height = h;
  return BuildGraphDrawInfo(handle);
}

// ---------------------------------------------------------------- surfaces

GraphFormatRequest MakeGraphFormatRequest(int32_t mip, int32_t alpha, int32_t compression,
                                          const GraphCreateSettingsState& settings, int32_t hardware,
                                          int32_t screenBits) {
  GraphFormatRequest request{};
  request.hardware = hardware ? 1 : 0;
  request.textureKeep = settings.keepFlag ? 1 : 0;
  request.compression = static_cast<uint8_t>(compression);
  // A mip of -1 stands for one level.
  request.mipLevels = static_cast<uint8_t>(mip == -1 ? 1 : mip);
  // A drawable graph drops alpha, transparent colour, compression and mip levels, and always keeps
  // its texture.
  if (settings.drawableFlag) {
    request.alphaChannel = 0;
    request.drawable = 1;
    request.transparentColor = 0;
    request.textureKeep = 1;
    request.compression = 0;
    request.mipLevels = 0;
  } else {
    request.alphaChannel = alpha ? 1 : 0;
    request.transparentColor = settings.transColorFlag ? 1 : 0;
    request.drawable = 0;
  }
  // Without hardware, every request becomes a drawable memory image of 32 or 16 bits. A bitDepth
  // of 24, or of 0 on a 24-bit screen, gives 16.
  if (!hardware) {
    request.memoryImage = 1;
    request.compression = 0;
    request.textureKeep = 0;
    request.mipLevels = 0;
    request.transparentColor = 0;
    request.drawable = 1;
    request.colorBits = static_cast<uint8_t>((settings.bitDepth != 0 ? settings.bitDepth : screenBits) == 32 ? 32 : 16);
  } else {
    request.memoryImage = 0;
    // With hardware, an explicit bitDepth wins; otherwise alpha asks for 32 bits and anything else
    // takes the screen depth. Alpha and a transparent colour are never set together.
    request.colorBits = static_cast<uint8_t>(settings.bitDepth != 0 ? settings.bitDepth
                                             : request.alphaChannel ? 32
                                                                    : screenBits);
    if (request.alphaChannel) request.transparentColor = 0;
  }
  return request;
}

int SetupMemorySurfaceImage(GraphSurface* surface, int32_t w, int32_t h, int32_t palette, int32_t wholeFillNext,
                            const GraphCreateSettingsState& settings) {
  const GraphFormatRequest& request = surface->request;
  const int32_t depthKind = request.colorBits == 32 ? MemImgDepth32 : MemImgDepth16;
  const int32_t withAlpha = request.alphaChannel;
  // A palette is kept only without alpha. Its transparent pixel starts at 0 and is set per image
  // by TransparentPaletteIndex.
  const int32_t paletted = palette && !withAlpha ? 1 : 0;
  // Otherwise the 0xRRGGBB transparent colour is packed into the surface's standard format.
  const uint32_t transPixel =
      paletted ? 0
               : MakeFormatColor(GetStandardColorFormat(depthKind, withAlpha, 0), settings.transColor >> 16,
                                 settings.transColor >> 8, settings.transColor, 0);
  // The run table and premultiplied copy serve images with transparent
  // pixels.
  const int32_t extras = withAlpha || settings.transColorFlag ? 1 : 0;
  if (SetupMemImg(&surface->image, w, h, -1, transPixel, depthKind, paletted, withAlpha, extras, nullptr) != 0)
    return -1;
  // Like the textures of the Direct3D path, a new surface starts cleared
  // (unless every pixel is written next).
  if (!wholeFillNext) FillMemImgRect(&surface->image, nullptr, 0);
  return 0;
}

int SetupGraphSurface(int32_t mip, ObjectHandle handle, int32_t w, int32_t h, int32_t alpha, int32_t palette,
                      int32_t compression, int32_t wholeFillNext) {
  GraphRecord* graph = GetGraphRecordChecked(handle);
  // A handle that already has a surface is refused.
  if (graph == nullptr || graph->surface != nullptr) return -1;
  const GraphCreateSettingsState& settings = GraphCreateSettings;
  const GraphFormatRequest request =
      MakeGraphFormatRequest(mip, alpha, compression, settings, HardwareActive, GetScreenColorBits());

  // TrackedCalloc zeroes the block, so every field not set below starts at 0.
  auto* surface = static_cast<GraphSurface*>(TrackedCalloc(sizeof(GraphSurface), __FILE__, __LINE__));
  if (surface == nullptr) {
    return WriteErrorLog("グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
  }
  surface->request = request;
  surface->transparentColor = settings.transColor;
  surface->referenceCount = 1;
  graph->surface = surface;
  graph->surfaceX = graph->surfaceY = 0;
  graph->width = w;
  graph->height = h;

  // On the hardware path the Direct3D pieces hold the pixels, and no memory image is made.
  if (HardwareActive) return G_D3D_SetupSurfacePieces(surface, w, h) == 0 ? BuildGraphDrawInfo(handle) : -1;

  if (SetupMemorySurfaceImage(surface, w, h, palette, wholeFillNext, settings) != 0) {
    return WriteErrorLog("メモリイメージの作成に失敗しました\n");
  }
  // Every pixel is written next (filled, or cleared), from an image that is
  // already whole: the block's pages are made at once rather than one fault
  // at a time.
  const MemImgBuffer* b = surface->image.buffer;
  PlatformPrefaultMemory(b->pixels, static_cast<size_t>(b->pitch) * static_cast<size_t>(b->height));
  return BuildGraphDrawInfo(handle);
}

int BuildGraphDrawInfo(ObjectHandle handle) {
  GraphRecord* graph = GetGraphRecordChecked(handle);
  if (graph == nullptr || graph->surface == nullptr) return -1;
  if (graph->surface->request.hardware) return G_D3D_BuildGraphDrawPieces(graph);
  // Any view made earlier is released first, so the call can repeat after the graph's position or
  // size changes.
  if (IsMemImgValid(&graph->image)) ReleaseMemImg(&graph->image);
  // The graph's image is made from its position and size inside the surface's image.
  return CreateMemImgView(&graph->image, &graph->surface->image, graph->surfaceX, graph->surfaceY, graph->width,
                          graph->height);
}

int TransferImageToGraphTexture(ObjectHandle handle, const PixelRect* srcRect, int32_t destX, int32_t destY,
                                GraphImage* rgb, GraphImage* alpha, int32_t useTransColor,
                                int32_t surfaceRelative) {
  if (!GraphicsInitialised) return -1;
  GraphRecord* graph = GetGraphRecordChecked(handle);
  if (graph == nullptr || graph->surface == nullptr || rgb == nullptr) return -1;
  const int64_t width64 = static_cast<int64_t>(srcRect->right) - srcRect->left;
  const int64_t height64 = static_cast<int64_t>(srcRect->bottom) - srcRect->top;
  // An empty or inverted source rectangle succeeds with nothing transferred.
  if (width64 < 1 || height64 < 1) return 0;
  GraphSurface* surface = graph->surface;
  if (surface->request.hardware) {
    return G_D3D_TransferImageToTextures(graph, srcRect, destX, destY, rgb, alpha, useTransColor,
                                         surfaceRelative);
  }

  MEMIMG* image = &surface->image;
  // A negative destination is refused rather than clipped.
  if (!IsMemImgValid(image) || destX < 0 || destY < 0) return -1;
  // The rectangle is cut to the surface, or to the graph at its place in the surface.
  const int32_t limitW = surfaceRelative ? image->width : graph->width;
  const int32_t limitH = surfaceRelative ? image->height : graph->height;
  // For example, a 300 by 200 source into a 256 by 256 graph at destination (0, 100) is cut to 256
  // by 156.
  const int32_t width = static_cast<int32_t>(width64 < limitW - destX ? width64 : limitW - destX);
  const int32_t height = static_cast<int32_t>(height64 < limitH - destY ? height64 : limitH - destY);
  if (width <= 0 || height <= 0) return -1;
  // Graph-relative coordinates become surface coordinates by adding the graph's place in a shared
  // surface.
  if (!surfaceRelative) {
    destX += graph->surfaceX;
    destY += graph->surfaceY;
  }

  // Compressed colour or alpha images are decoded first; a failed decode returns -1 before any
  // pixel is written.
  if (rgb->format.compression != 0 && DecodeCompressedGraphImage(rgb) != 0) return -1;
  if (alpha != nullptr && alpha->format.compression != 0 && DecodeCompressedGraphImage(alpha) != 0) return -1;

  MemImgBuffer* buffer = image->buffer;
  // A paletted image's transparent colour is the index of its entry, looked
  // up before the pixels go in, so that the run table is built against it.
  if (buffer->paletted && buffer->palette != nullptr && IsPaletted(rgb)) {
    buffer->transColor = TransparentPaletteIndex(rgb->format, buffer->depthKind, GraphCreateSettings.transColor);
  }
  // The transparent colour is turned into alpha only when the caller asks for it, the surface was
  // made with a transparent colour, and there is no separate alpha image.
  const int32_t keyToAlpha = useTransColor && surface->request.transparentColor && alpha == nullptr ? 1 : 0;
  return FillMemImgFromGraphImage(rgb, alpha, image, srcRect->left, srcRect->top, width, height, destX, destY,
                                  keyToAlpha);
}

// ---------------------------------------------------------------- pictures decoded into their surface

namespace {

// The rows of one band of a picture, reused from picture to picture by each
// thread that decodes.
std::vector<uint8_t>& BandRows() {
  // One buffer per thread, which only grows, so concurrent decodes never share rows.
  thread_local std::vector<uint8_t> rows;
  return rows;
}

// A band holds about this many bytes of decoded rows (at least one row).
constexpr size_t kBandBytes = 64 << 10;
// The surface's pages are made ahead of the rows that go into them up to
// the next boundary of this many bytes (a huge page): a picture refused
// part-way has made pages for little more than the rows it decoded.
constexpr uintptr_t kPagesAhead = 2 << 20;

// A PNG's rows decoded a band at a time into the memory image of a new
// surface: the surface and its fill are those that NewGraphFromGraphImage and
// the transfer of BuildGraphFromGraphImage make of the whole decoded image.
class SurfaceRows final : public PngRowSink {
 public:
  explicit SurfaceRows(const SurfaceSettings& settings) : settings_(settings) {}
  // Frees a surface that Finish did not hand over; after Finish, surface_ is null.
  ~SurfaceRows() { ReleaseGraphSurface(surface_); }

  bool Begin(const GraphImage& layout, bool interlaced) override {
    // Interlaced rows come in passes over the whole picture: those take the
    // general path.
    if (interlaced) return false;
    layout_ = layout;
    // Works on its own copy of the layout, so the mask is recomputed as BuildGraphFromGraphImage
    // does.
    RecalcUnusedBitsMask(&layout_.format);
    const bool alphaBits = layout_.format.alphaWidth != 0;
    const bool paletted = IsPaletted(&layout_) && !alphaBits;
    surface_ = static_cast<GraphSurface*>(TrackedCalloc(sizeof(GraphSurface), __FILE__, __LINE__));
    if (surface_ == nullptr) return false;
    // Requested as on the software path (hardware 0) with one mip level, using the settings saved
    // for this decode rather than the live ones.
    surface_->request = MakeGraphFormatRequest(-1, alphaBits ? 1 : 0, 0, settings_.create, 0, settings_.screenBits);
    surface_->transparentColor = settings_.create.transColor;
    surface_->referenceCount = 1;
    // wholeFillNext is 1, so the image is not cleared: every row is converted into it.
    if (SetupMemorySurfaceImage(surface_, layout_.width, layout_.height, paletted ? 1 : 0, 1, settings_.create) != 0)
      return false;
    MemImgBuffer* buffer = surface_->image.buffer;
    if (buffer->paletted && buffer->palette != nullptr && paletted)
      buffer->transColor = TransparentPaletteIndex(layout_.format, buffer->depthKind, settings_.create.transColor);
    // The same condition as a whole-image transfer with no separate alpha image.
    keyToAlpha_ = !settings_.create.transferOptionInverse && surface_->request.transparentColor ? 1 : 0;
    const size_t pitch = static_cast<size_t>(layout_.pitch);
    // Rows per band are 64 KB divided by the pitch, at least 1 and at most the height. For
    // example, a pitch of 2560 gives 25 rows.
    bandRows_ = static_cast<int32_t>(std::clamp<size_t>(kBandBytes / pitch, 1, static_cast<size_t>(layout_.height)));
    std::vector<uint8_t>& rows = BandRows();
    // If the row buffer cannot grow, the picture is refused instead of an exception escaping into
    // the decoder.
    try {
      if (rows.size() < pitch * static_cast<size_t>(bandRows_)) rows.resize(pitch * static_cast<size_t>(bandRows_));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  uint8_t* Row(uint32_t y) override {
    // Row y is placed at its offset from the band's first row, which assumes rows arrive from
    // bandTop_ on, in order.
    return BandRows().data() + static_cast<size_t>(layout_.pitch) * (y - static_cast<uint32_t>(bandTop_));
  }
  bool RowDone(uint32_t y) override {
    const int32_t end = static_cast<int32_t>(y) + 1;
    // Rows collect until the band is full or the last row arrives. For example, with 25-row bands,
    // a 60-row picture converts after rows 24, 49 and 59, so its last band holds 10 rows.
    if (end - bandTop_ < bandRows_ && end < layout_.height) return true;
    // The pages are made before the conversion writes into them.
    MakePagesFor(end);
    GraphImage band = layout_;
    band.pixels = BandRows().data();
    band.height = end - bandTop_;
    // Converted into the surface at (0, bandTop_), with no separate alpha.
    const int result = ConvertIntoMemImg(&band, nullptr, &surface_->image, 0, 0, band.width, band.height, 0,
                                         bandTop_, keyToAlpha_);
    if (result < 0) return false;
    // highest_ keeps the largest result of the conversions, for FinishMemImgFill.
    highest_ = std::max(highest_, result);
    bandTop_ = end;
    return true;
  }
  // The pages of the surface's rows up to `rows` (and on to the next
  // boundary of kPagesAhead), made at once rather than one fault at a time.
  void MakePagesFor(int32_t rows) {
    const MemImgBuffer* b = surface_->image.buffer;
    const uintptr_t start = reinterpret_cast<uintptr_t>(b->pixels);
    const uintptr_t end = start + static_cast<size_t>(b->pitch) * static_cast<size_t>(b->height);
    // The first call starts from the pixels' first byte.
    if (made_ == 0) made_ = start;
    const uintptr_t needed = start + static_cast<size_t>(b->pitch) * static_cast<size_t>(rows);
    if (needed <= made_) return;
    // Rounding is to absolute 2 MB addresses, capped at the buffer's end. For example, a need
    // ending 100 KB past a boundary makes 1948 KB more, unless the buffer ends sooner.
    const uintptr_t upTo = std::min(end, (needed + kPagesAhead - 1) / kPagesAhead * kPagesAhead);
    PlatformPrefaultMemory(reinterpret_cast<void*>(made_), upTo - made_);
    made_ = upTo;
  }

  // The filled surface, now the caller's.
  GraphSurface* Finish(int32_t* width, int32_t* height) {
    // The fill is finished with highest_. surface_ is then cleared, so the destructor leaves the
    // returned surface alone.
    FinishMemImgFill(&surface_->image, layout_.format, false, highest_, layout_.width, layout_.height);
    *width = layout_.width;
    *height = layout_.height;
    GraphSurface* surface = surface_;
    surface_ = nullptr;
    return surface;
  }

 private:
  // A copy, so later changes to GraphCreateSettings do not affect a decode already under way.
  SurfaceSettings settings_;
  GraphImage layout_{};
  GraphSurface* surface_ = nullptr;
  int32_t keyToAlpha_ = 0;
  int32_t bandRows_ = 1, bandTop_ = 0;
  int highest_ = 0;
  uintptr_t made_ = 0;  // the pixels' pages below it are made
};

}  // namespace

// The settings a direct decode depends on: the creation settings plus the screen's colour depth.
SurfaceSettings CurrentSurfaceSettings() { return {GraphCreateSettings, GetScreenColorBits()}; }

bool SameSurfaceSettings(const SurfaceSettings& a, const SurfaceSettings& b) {
  // The creation settings are compared byte for byte over the whole struct.
  return std::memcmp(&a.create, &b.create, sizeof a.create) == 0 && a.screenBits == b.screenBits;
}

GraphSurface* DecodePngIntoSurface(DecoderStream* stream, const SurfaceSettings& settings, int32_t* width,
                                   int32_t* height) {
  SurfaceRows rows(settings);
  // On a non-zero result from DecodePng, the SurfaceRows destructor frees any surface it had made.
  if (DecodePng(stream, &rows) != 0) return nullptr;
  return rows.Finish(width, height);
}

void ReleaseGraphSurface(GraphSurface* surface) {
  // Null is ignored.
  if (surface == nullptr) return;
  ReleaseMemImg(&surface->image);
  TrackedFree(surface);
}

ObjectHandle AdoptGraphSurface(GraphSurface* surface, int32_t width, int32_t height, const char* fileName) {
  WaitWhileInactive();
  const ObjectHandle handle = AllocGraphHandle();
  GraphRecord* graph = GetGraphRecordChecked(handle);
  graph->surface = surface;
  graph->surfaceX = graph->surfaceY = 0;
  graph->width = width;
  graph->height = height;
  // If the draw info cannot be built, the new handle is freed and -1 is returned.
  if (BuildGraphDrawInfo(handle) != 0) {
    FreeGraph(handle);
    return -1;
  }
  // As the transfer of the whole image leaves the record.
  graph->sourceX = graph->sourceY = 0;
  graph->loadFlag = 0;
  if (fileName != nullptr) SetGraphFileName(handle, fileName, -1);
  return handle;
}

// ---------------------------------------------------------------- texture formats

const ColorFormat* GetTextureColorFormat14(int32_t index) {
  struct Masks {
    int32_t bits;
    uint32_t r, g, b, a;
  };
  // Fourteen entries, each a bit depth with red, green, blue and alpha masks, indexed as
  // ChooseTextureFormatIndex gives.
  static const Masks kMasks[14] = {
      {16, 0xF800, 0x07E0, 0x001F, 0},           {32, 0xFF0000, 0xFF00, 0xFF, 0},
      {16, 0x0F00, 0x00F0, 0x000F, 0xF000},      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {16, 0x7C00, 0x03E0, 0x001F, 0x8000},      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},  {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},  {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},  {16, 0xF800, 0x07E0, 0x001F, 0},
      {32, 0xFF0000, 0xFF00, 0xFF, 0},           {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
  };
  static ColorFormat formats[14];
  static bool built = false;
  if (index < 0 || index >= 14) return nullptr;
  // The formats are built once, on first use, and returned as pointers into the static array.
  if (!built) {
    for (int32_t i = 0; i < 14; ++i) {
      const Masks& m = kMasks[i];
      SetColorFormatFromMasks(&formats[i], m.bits, m.r, m.g, m.b, m.a);
    }
    built = true;
  }
  return &formats[index];
}

const ColorFormat* ChooseTextureColorFormat(const GraphFormatRequest* request) {
  // Null when the chosen index falls outside the fourteen entries.
  return GetTextureColorFormat14(ChooseTextureFormatIndex(request));
}

const ColorFormat* GetTextureColorFormat(uint8_t alpha, uint8_t transColor, int32_t use32bit, uint8_t drawable) {
  // A zeroed request with only alpha, transparent colour, drawable and the 16 or 32 bits set.
  GraphFormatRequest request{};
  request.alphaChannel = alpha;
  request.transparentColor = transColor;
  request.drawable = drawable;
  request.colorBits = use32bit ? 32 : 16;
  return ChooseTextureColorFormat(&request);
}

void* ZeroFill380(void* p) {
  std::memset(p, 0, 380);
  return p;
}

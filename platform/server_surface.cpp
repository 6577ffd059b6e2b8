/*
 * Draws a form's pictures into an X window through xcb, keeping one server-side pixmap per
 * picture. create accepts a window only when its server stores pixels in the QImage RGB32 layout,
 * so bitmap rows go up unchanged. pixmapFor uploads a bitmap again only when its cache key
 * changes, in bands; paint walks the pictures from the top, copying each one's still-open part of
 * the area from its pixmap, then fills what is left with the background. All requests share one gc
 * whose foreground is tracked in fill_, and paint, prepare and the destructor return early once
 * the connection has failed.
 */
#include "platform/server_surface.h"

#include "platform/forms.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace platform::forms {
namespace {

// Background rectangles per fill request, well within the smallest request size.
constexpr int kFillBatch = 4096;
// Bitmaps go up in bands well under the smallest request size a server must take.
constexpr int kBandBytes = 64 * 1024;

// Frees an xcb reply when it leaves scope; xcb replies are allocated with malloc, and a null reply
// frees nothing.
template <typename Reply>
struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
};

bool storesRgb32(xcb_connection_t* c, xcb_window_t window, std::uint8_t& depth)
{
    Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr)};
    Freed<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)};
    if (!geometry.reply || !attributes.reply)
        return false;
    depth = geometry.reply->depth;
    if (depth != 24 && depth != 32)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Least significant byte first matches how a little-endian host lays out QImage's 32-bit
    // pixels.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool packed = false;
    // The pixmap format for the window's depth must keep each pixel in 32 bits with rows padded to
    // 32 bits, the layout of an RGB32 scanline.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            packed = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!packed)
        return false;
    // The window's visual must be true colour with red, green and blue in the top, middle and low
    // bytes, as in RGB32.
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id != attributes.reply->visual)
                    continue;
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000u
                    && v.data->green_mask == 0x00ff00u && v.data->blue_mask == 0x0000ffu;
            }
        }
    }
    return false;
}

} // namespace

std::unique_ptr<ServerSurface> ServerSurface::create(QWidget& window)
{
    // On a big-endian host the image bytes would be in the wrong order for the check below.
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    // A device pixel ratio of 1 keeps one image pixel to one window pixel, so copies need no
    // scaling.
    if (!c || xcb_connection_has_error(c) || window.devicePixelRatioF() != 1.0)
        return nullptr;
    const auto id = static_cast<xcb_window_t>(window.winId());
    std::uint8_t depth = 0;
    if (!id || !storesRgb32(c, id, depth))
        return nullptr;
    return std::unique_ptr<ServerSurface>(new ServerSurface(c, id, depth));
}

ServerSurface::ServerSurface(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth)
    : c_(connection)
    , window_(window)
    , depth_(depth)
{
    gc_ = xcb_generate_id(c_);
    // No exposure events for copies: every source is a whole pixmap of our own.
    const std::uint32_t values[] = {0, 0};
    xcb_create_gc(c_, gc_, window_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
    // The gc was made with foreground 0, so a black background needs no change request on the
    // first fill.
    fill_ = 0;
}

ServerSurface::~ServerSurface()
{
    // With the connection failed, no request can reach the server.
    if (xcb_connection_has_error(c_))
        return;
    for (const auto& [picture, stored] : stored_)
        xcb_free_pixmap(c_, stored.pixmap);
    xcb_free_gc(c_, gc_);
    xcb_flush(c_);
}

std::uint32_t ServerSurface::pixmapFor(const Picture& picture)
{
    const QImage& image = picture.bitmap();
    // Keyed by the picture's address; a new entry starts with pixmap 0, which means none made yet.
    Stored& stored = stored_[&picture];
    if (stored.pixmap && stored.key == image.cacheKey())
        return stored.pixmap;
    if (!stored.pixmap) {
        stored.pixmap = xcb_generate_id(c_);
        xcb_create_pixmap(c_, depth_, stored.pixmap, window_, static_cast<std::uint16_t>(image.width()),
                          static_cast<std::uint16_t>(image.height()));
    }
    stored.key = image.cacheKey();
    const int rowBytes = static_cast<int>(image.bytesPerLine());
    // A 640-pixel RGB32 row is 2560 bytes, so a band is 65536 / 2560 = 25 rows, 64000 bytes per
    // request; a row over 64 KiB still goes one row at a time.
    const int band = std::max(1, kBandBytes / std::max(1, rowBytes));
    for (int y = 0; y < image.height(); y += band) {
        const int rows = std::min(band, image.height() - y);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, stored.pixmap, gc_, static_cast<std::uint16_t>(image.width()),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, depth_,
                      static_cast<std::uint32_t>(rows * rowBytes), image.constScanLine(y));
    }
    return stored.pixmap;
}

void ServerSurface::prepare(const Picture& picture)
{
    if (xcb_connection_has_error(c_))
        return;
    pixmapFor(picture);
    xcb_flush(c_);
}

void ServerSurface::paint(const QRegion& region, const std::vector<Picture*>& pictures, QColor background)
{
    paint(std::span<const QRect>(region.begin(), region.end()), pictures, background);
}

void ServerSurface::paint(std::span<const QRect> area, const std::vector<Picture*>& pictures, QColor background)
{
    if (xcb_connection_has_error(c_))
        return;
    // Straight into the window, the uppermost picture first: each takes what is still
    // open of the area under it, and the background fills what is left. Every pixel is
    // written once, from what it showed to what it shows now, so nothing flickers and no
    // picture is composed off the screen first; a moving picture is one copy and a fill
    // of the strip it left.
    open_.assign(area);
    // From the end of the list, the uppermost picture, stopping once no part of the area is open.
    for (auto it = pictures.rbegin(); it != pictures.rend() && !open_.empty(); ++it) {
        const Picture* pic = *it;
        if (!pic->Visible())
            continue;
        const QRect pr = pic->pixelRect();
        covered_.clear();
        // Removes the picture's rectangle from the open area and collects what it covered; an
        // invisible picture leaves its area to those below.
        open_.takeOut(pr, covered_);
        if (covered_.empty())
            continue;
        const std::uint32_t pixmap = pixmapFor(*pic);
        // The source is the part relative to the picture: a picture at (100, 50) and a part at
        // (110, 60) copy from (10, 10) of its pixmap.
        for (const QRect& part : covered_)
            xcb_copy_area(c_, pixmap, window_, gc_, static_cast<std::int16_t>(part.left() - pr.left()),
                          static_cast<std::int16_t>(part.top() - pr.top()), static_cast<std::int16_t>(part.left()),
                          static_cast<std::int16_t>(part.top()), static_cast<std::uint16_t>(part.width()),
                          static_cast<std::uint16_t>(part.height()));
    }
    if (!open_.empty()) {
        // rgb() carries an alpha byte of 0xff; at depth 24 the mask keeps only the low 24 bits, so
        // 0xff336699 becomes 0x336699.
        std::uint32_t pixel = background.rgb();
        if (depth_ < 32)
            pixel &= (1u << depth_) - 1;
        // The gc changes only when the colour differs from the last one set.
        if (pixel != fill_) {
            xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &pixel);
            fill_ = pixel;
        }
        const auto send = [this] {
            xcb_poly_fill_rectangle(c_, window_, gc_, static_cast<std::uint32_t>(rectangles_.size()), rectangles_.data());
            rectangles_.clear();
        };
        rectangles_.clear();
        for (const QRect& r : open_.rects()) {
            rectangles_.push_back({static_cast<std::int16_t>(r.left()), static_cast<std::int16_t>(r.top()),
                                   static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())});
            // Sends each full batch of kFillBatch rectangles to keep requests bounded; the
            // remainder goes after the loop.
            if (static_cast<int>(rectangles_.size()) == kFillBatch)
                send();
        }
        if (!rectangles_.empty())
            send();
    }
    xcb_flush(c_);
}

} // namespace platform::forms

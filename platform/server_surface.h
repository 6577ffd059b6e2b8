#pragma once
// Drawing a form's pictures with the X server's own copies. Each bitmap goes to the
// server once; a repaint is then a few copy requests, with no image of the window in
// this process and no completion event to wake it. A moving picture at 64 Hz costs a
// fraction of what painting into a client-side image and sending it costs.

#include "platform/rect_set.h"

#include <QColor>
#include <QImage>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class QWidget;
struct xcb_connection_t;
struct xcb_rectangle_t;

namespace platform::forms {

class Picture;

class ServerSurface {
public:
    // A surface for window when it is on an X server that stores its pixels as
    // QImage::Format_RGB32 does (24 or 32 bits, red, green, blue from the top, least
    // significant byte first) at one device pixel per pixel; null otherwise, and the
    // window paints the usual way.
    static std::unique_ptr<ServerSurface> create(QWidget& window);
    ~ServerSurface();
    ServerSurface(const ServerSurface&) = delete;
    ServerSurface& operator=(const ServerSurface&) = delete;

    // Paints region as the visible pictures over the background show it, writing each
    // pixel once, straight into the window.
    void paint(const QRegion& region, const std::vector<Picture*>& pictures, QColor background);
    // The same for an area of rectangles that do not overlap.
    void paint(std::span<const QRect> area, const std::vector<Picture*>& pictures, QColor background);
    // Sends a picture's bitmap to the server ahead of its first use.
    void prepare(const Picture& picture);

private:
    struct Stored {
        qint64 key = 0;
        std::uint32_t pixmap = 0;
    };
    ServerSurface(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth);
    std::uint32_t pixmapFor(const Picture& picture);

    xcb_connection_t* c_;
    std::uint32_t window_;
    std::uint8_t depth_;
    std::uint32_t gc_ = 0;
    std::uint32_t fill_ = 0xffffffff; // the gc's foreground, as last set
    std::unordered_map<const Picture*, Stored> stored_;
    // Kept from one paint to the next, so a tick allocates nothing.
    RectSet open_;
    std::vector<QRect> covered_;
    std::vector<xcb_rectangle_t> rectangles_;
};

} // namespace platform::forms

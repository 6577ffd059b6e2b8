#pragma once
// Drawing a form's pictures with the X server's own copies. Each bitmap goes to the
// server once; a repaint is then a few copy requests, with no image of the window in
// this process and no completion event to wake it. A moving picture at 64 Hz costs a
// fraction of what painting into a client-side image and sending it costs.

#include <QColor>
#include <QImage>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QWidget;
struct xcb_connection_t;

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

    // Paints region: the background, then the visible pictures from the bottom up.
    void paint(const QRegion& region, const std::vector<Picture*>& pictures, QColor background);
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
    std::uint32_t scratch_ = 0;
    std::uint32_t fill_ = 0xffffffff; // the gc's foreground, as last set
    std::unordered_map<const Picture*, Stored> stored_;
};

} // namespace platform::forms

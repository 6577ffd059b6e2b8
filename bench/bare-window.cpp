// Reference windows for the show's measurements: a bare frameless full-screen black
// window made the way the show makes its own, optionally moving one 160 x 120 image
// at 64 Hz.
//   bare-window            black, draws nothing more
//   bare-window --move     moves the image, repainting its old and new rectangles
//   bare-window --full     moves the image, repainting the whole window every tick
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstring>

namespace {

// One tick at 64 Hz: 1,000,000,000 ns / 64 = 15,625,000 ns.
constexpr std::chrono::nanoseconds kTick{15'625'000};

class Bare : public QWidget {
public:
    Bare(bool move, bool full)
        : full_(full)
        , image_(160, 120, QImage::Format_RGB32)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        image_.fill(QColor(40, 90, 160));
        if (move) {
            timer_.setSingleShot(true);
            timer_.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
            start_ = std::chrono::steady_clock::now();
            arm();
        }
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        // The window is painted opaque with no system background, so nothing is cleared: each
        // rectangle is filled black before the image is drawn over it.
        for (const QRect& r : e->region()) {
            p.fillRect(r, Qt::black);
            // This is the image's share of the rectangle, drawn from the matching area in image
            // coordinates.
            const QRect part = r & QRect(pos_, image_.size());
            if (!part.isEmpty())
                p.drawImage(part.topLeft(), image_, part.translated(-pos_));
        }
    }

private:
    void arm()
    {
        // Deadlines count from the start, not from the last wakeup, so lateness does not add up.
        // Adding 999,999 ns before cutting to milliseconds rounds up: 3.2 ms left waits 4 ms, and
        // a passed deadline waits 0.
        const auto due = start_ + (tick_ + 1) * kTick;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            due - std::chrono::steady_clock::now() + std::chrono::nanoseconds(999'999));
        timer_.start(std::max(wait, std::chrono::milliseconds(0)));
    }
    void step()
    {
        // Ticks missed while late are skipped, not run back to back.
        tick_ = (std::chrono::steady_clock::now() - start_) / kTick;
        const QRect old(pos_, image_.size());
        // Moving width / 404 per tick crosses the screen in about 6.3 s at 64 Hz. Past the right
        // edge the image restarts at -160, fully off the left.
        x_ += width() / 404.0;
        if (x_ > width())
            x_ = -160;
        pos_ = QPoint(static_cast<int>(x_), height() / 2);
        if (full_) {
            update();
        } else if (QRect(pos_, image_.size()) != old) {
            update(old);
            update(QRect(pos_, image_.size()));
        }
        arm();
    }

    bool full_;
    QImage image_;
    QTimer timer_;
    std::chrono::steady_clock::time_point start_;
    std::int64_t tick_ = 0;
    double x_ = -160;
    QPoint pos_{-160, 0};
};

} // namespace

int main(int argc, char** argv)
{
    bool move = false, full = false;
    // --full also turns moving on.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--move") == 0)
            move = true;
        else if (std::strcmp(argv[i], "--full") == 0)
            move = full = true;
    }
    QApplication app(argc, argv);
    Bare w(move, full);
    w.setGeometry(QGuiApplication::primaryScreen()->geometry());
    w.show();
    return QApplication::exec();
}

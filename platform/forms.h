#pragma once
// Windows built from a stored layout: a form with pictures and timers, its load,
// modal show and unload, input routed the way the show expects, and drawing that
// repaints only what changed. Places and sizes are in twips (see screen.h).

#include "platform/rect_set.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QEventLoop;
class QWidget;

namespace platform::forms {

class Form;
class FormWindow;

// An image control: one bitmap drawn opaque at its own pixel size. Left and Top are
// single-precision twips, kept exactly as set; only drawing rounds them to pixels.
class Picture {
public:
    Picture() = default;
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Puts the picture on form, above every picture attached before it.
    void attach(Form& form, const QString& name, const QImage& bitmap, bool visible, bool enabled);
    // The same with a bitmap of pixelSize that is decoded when first needed, so a window
    // comes on the screen without waiting for pictures it does not show yet.
    void attach(Form& form, const QString& name, QSize pixelSize, std::function<QImage()> bitmap, bool visible,
                bool enabled);

    const QString& Name() const { return name_; }
    float Left() const { return left_; }
    float Top() const { return top_; }
    float Width() const;
    float Height() const;
    void setLeft(float left);
    void setTop(float top);
    // Both edges in one operation; the size stays.
    void Move(float left, float top);
    bool Visible() const { return visible_; }
    void setVisible(bool visible);
    // A visible, enabled picture takes the mouse input over it and drops it.
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    const QImage& bitmap() const;
    // Where it is drawn, in pixels of the form.
    QRect pixelRect() const { return rect_; }

private:
    friend class Form;
    void placeAt(float left, float top);

    Form* form_ = nullptr;
    QString name_;
    QSize size_;
    mutable QImage bitmap_;
    mutable std::function<QImage()> source_;
    float left_ = 0;
    float top_ = 0;
    QRect rect_;            // left_ and top_ rounded to pixels, with the size
    // What differs from the form's background colour, relative to rect_: all of it
    // until the bitmap is decoded.
    mutable QRect content_;
    bool visible_ = false;
    bool enabled_ = true;
};

// A timer on the platform clock (forms_clock.h): its Timer event comes each time
// Interval milliseconds, rounded up to whole clock ticks, have passed while it is
// enabled and its form is loaded.
class Timer {
public:
    using Handler = std::function<void()>;
    Timer(Form& form, QString name, int intervalMs, bool enabled);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    const QString& Name() const { return name_; }
    int Interval() const { return interval_; }
    // Milliseconds, 0 or more; 0 keeps the timer from firing. Throws std::invalid_argument
    // for a negative value.
    void setInterval(int ms);
    bool Enabled() const { return enabled_; }
    // Enabling a disabled timer starts a full Interval from this moment.
    void setEnabled(bool enabled);

    Handler onTimer;

private:
    friend class Form;
    friend struct ClockAccess;
    void start();
    void stop();

    Form& form_;
    QString name_;
    int interval_;
    bool enabled_;
    bool running_ = false;
    std::int64_t due_ = 0;
};

// How a form looks as a window.
struct FormStyle {
    bool borderless = false;
    bool showInTaskbar = true;
    QColor background = Qt::black;
    // Stored place and size, twips.
    float left = 0, top = 0, width = 7500, height = 6375;
};

// A top-level window with its pictures and timers. A form object lives for one load:
// Load, an optional modal show, Unload; after the unload it takes no more events.
class Form {
public:
    explicit Form(const FormStyle& style);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Creates the window (not shown), starts the enabled timers, runs Form_Load.
    void Load();
    // Loads if needed, shows the window and waits in a nested event loop until the form
    // is unloaded. The program's other windows take no input meanwhile.
    void ShowModal();
    // Runs Form_Unload, then takes down the window, its pictures and its timers; no event
    // of this form comes after, also when the unload starts inside one of its handlers.
    void Unload();
    bool isLoaded() const { return loaded_; }

    // Moves and sizes the window in one operation, in twips from the primary screen's
    // top-left corner.
    void Move(float left, float top, float width, float height);

    // The window while loaded (null otherwise); for tests and measurements.
    QWidget* window() const;
    const std::vector<Picture*>& pictures() const { return pictures_; }
    // Sees each region the window repaints; for tests.
    std::function<void(const QRegion&)> paintObserverForTest;

    // The picture that takes input at a pixel of the form: the uppermost visible one
    // there, null over the bare form.
    const Picture* pictureAt(QPoint pixel) const;

protected:
    // Mouse buttons as reported: 1 left, 2 right, 4 middle; shift state: 1 Shift, 2 Ctrl, 4 Alt.
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
    // Only for keys that produce a character.
    virtual void Form_KeyPress(int /*keyAscii*/) {}
    virtual void Form_MouseDown(int /*button*/, int /*shift*/, float /*x*/, float /*y*/) {}
    virtual void Form_MouseMove(int /*button*/, int /*shift*/, float /*x*/, float /*y*/) {}

private:
    friend class Picture;
    friend class Timer;
    friend class FormWindow;
    friend struct ClockAccess;

    void pictureChanged(const Picture& picture, const QRect& before, const QRect& after);
    // Called by the clock after each tick: every form draws what the tick changed.
    static void drawTickChanges();
    void takeDownWindow();

    FormStyle style_;
    FormWindow* window_ = nullptr;
    std::vector<Picture*> pictures_; // bottom first
    std::vector<Timer*> timers_;
    RectSet tickChanges_; // changed during the tick being delivered, not drawn yet
    QPointer<QWidget> pendingDelete_;
    QEventLoop* modalLoop_ = nullptr;
    bool loaded_ = false;
    bool everLoaded_ = false;
    bool unloading_ = false;
};

// The bitmap stored as resource :/pictures/<name>.bmp, opaque. A bitmap that fails to
// load gives a black one of fallbackSize, so a missing resource never stops the show
// (the resource test catches it).
QImage loadPicture(const QString& name, QSize fallbackSize);

} // namespace platform::forms

#include "platform/forms.h"

#include "platform/forms_clock.h"
#include "platform/screen.h"
#include "platform/server_surface.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform::forms {
namespace {

using screen::toPixels;

int buttonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

int buttonsHeld(Qt::MouseButtons b)
{
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int shiftState(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// The forms with changes from the tick being delivered, in the order they first changed.
std::vector<Form*> g_changedInTick;

} // namespace

// The form's window: paints the black surface and the visible pictures, and hands
// input to the form's handlers unless a picture takes it.
class FormWindow : public QWidget {
public:
    FormWindow(Form& form, const FormStyle& style)
        : form_(&form)
        , background_(style.background)
    {
        Qt::WindowFlags flags = Qt::Window;
        if (style.borderless)
            flags |= Qt::FramelessWindowHint;
        if (style.borderless && !style.showInTaskbar) {
            // Unmanaged by the window manager: no frame, no task-bar entry, above panels.
            flags |= Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint;
        }
        setWindowFlags(flags);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, background_);
        setPalette(pal);
        setAutoFillBackground(false);
        surface_ = ServerSurface::create(*this);
        if (surface_)
            setAttribute(Qt::WA_PaintOnScreen); // the surface draws; no image of the window here
    }

    QPaintEngine* paintEngine() const override { return surface_ ? nullptr : QWidget::paintEngine(); }

    void detach() { form_ = nullptr; }

    // On the screen with server-side drawing: a change can be drawn at once, with no
    // repaint event to wake the program a second time for the same tick.
    bool drawsDirectly() const { return surface_ && form_ && windowHandle() && windowHandle()->isExposed(); }

    // Draws area as it stands now, or, off the screen, leaves it to the next repaint.
    void drawNow(const RectSet& area)
    {
        if (!drawsDirectly()) {
            update(area.region());
            return;
        }
        surface_->paint(area.rects(), form_->pictures_, background_);
        if (form_->paintObserverForTest)
            form_->paintObserverForTest(area.region());
    }

    int depth = 0;
    bool grabOnFirstPaint = false;

protected:
    bool event(QEvent* e) override
    {
        // The deferred delete ends this object inside the call: touch nothing after it.
        if (e->type() == QEvent::DeferredDelete)
            return QWidget::event(e);
        ++depth;
        const bool r = QWidget::event(e);
        --depth;
        return r;
    }

    void paintEvent(QPaintEvent* e) override
    {
        if (grabOnFirstPaint && form_) {
            // Viewable now: keys reach the show whatever else wants the focus.
            grabOnFirstPaint = false;
            activateWindow();
            grabKeyboard();
        }
        const QRegion& region = e->region();
        const std::vector<Picture*> none;
        const auto& pictures = form_ ? form_->pictures_ : none;
        if (surface_) {
            surface_->paint(region, pictures, background_);
        } else {
            QPainter p(this);
            for (const QRect& r : region) {
                p.fillRect(r, background_);
                for (const Picture* pic : pictures) {
                    if (!pic->Visible())
                        continue;
                    const QRect pr = pic->pixelRect();
                    const QRect part = pr & r;
                    if (!part.isEmpty())
                        p.drawImage(part.topLeft(), pic->bitmap(), part.translated(-pr.topLeft()));
                }
            }
        }
        if (form_ && form_->paintObserverForTest)
            form_->paintObserverForTest(region);
        if (!warmedUp_ && form_) {
            // On the screen now: decode the other pictures while nothing needs them.
            warmedUp_ = true;
            QTimer::singleShot(0, this, [this] {
                if (!form_)
                    return;
                for (const Picture* pic : form_->pictures_) {
                    if (surface_)
                        surface_->prepare(*pic);
                    else
                        pic->bitmap();
                }
            });
        }
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!takesInput(e))
            return;
        form_->Form_MouseMove(buttonsHeld(e->buttons()), shiftState(e->modifiers()), twipsX(e), twipsY(e));
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (!takesInput(e))
            return;
        form_->Form_MouseDown(buttonCode(e->button()), shiftState(e->modifiers()), twipsX(e), twipsY(e));
    }

    // The second press of a double click is a press like any other.
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

    void keyPressEvent(QKeyEvent* e) override
    {
        e->accept();
        if (!form_ || !form_->loaded_)
            return;
        const QString text = e->text();
        // Keys without a character (arrows, function keys, modifiers alone, Delete) raise nothing.
        if (text.isEmpty() || e->key() == Qt::Key_Delete)
            return;
        form_->Form_KeyPress(text.at(0).unicode());
    }
    void keyReleaseEvent(QKeyEvent* e) override { e->accept(); }

private:
    // The uppermost visible picture under the pointer decides: an enabled one takes the
    // input and drops it; a disabled one, a hidden one or the bare form pass it on.
    bool takesInput(QMouseEvent* e)
    {
        e->accept();
        if (!form_ || !form_->loaded_)
            return false;
        const QPoint px(static_cast<int>(std::floor(e->position().x())), static_cast<int>(std::floor(e->position().y())));
        const Picture* pic = form_->pictureAt(px);
        return !(pic && pic->Enabled());
    }
    static float twipsX(const QMouseEvent* e) { return static_cast<float>(e->position().x() * screen::kTwipsPerPixel); }
    static float twipsY(const QMouseEvent* e) { return static_cast<float>(e->position().y() * screen::kTwipsPerPixel); }

    Form* form_;
    QColor background_;
    std::unique_ptr<ServerSurface> surface_;
    bool warmedUp_ = false;
};

// ---- Picture ----

Picture::~Picture()
{
    if (form_) {
        auto& list = form_->pictures_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void Picture::attach(Form& form, const QString& name, const QImage& bitmap, bool visible, bool enabled)
{
    const QImage opaque = bitmap.convertToFormat(QImage::Format_RGB32);
    attach(form, name, opaque.size(), [opaque] { return opaque; }, visible, enabled);
}

void Picture::attach(Form& form, const QString& name, QSize pixelSize, std::function<QImage()> bitmap, bool visible,
                     bool enabled)
{
    form_ = &form;
    name_ = name;
    size_ = pixelSize;
    rect_ = QRect(QPoint(toPixels(left_), toPixels(top_)), size_);
    content_ = QRect(QPoint(0, 0), size_);
    source_ = std::move(bitmap);
    bitmap_ = QImage();
    visible_ = visible;
    enabled_ = enabled;
    form.pictures_.push_back(this);
}

const QImage& Picture::bitmap() const
{
    if (source_) {
        // Drawn opaque at the picture's size, whatever the source gave.
        QImage image = source_().convertToFormat(QImage::Format_RGB32);
        source_ = nullptr;
        if (image.size() != size_) {
            QImage sized(size_, QImage::Format_RGB32);
            sized.fill(Qt::black);
            QPainter(&sized).drawImage(0, 0, image);
            image = sized;
        }
        bitmap_ = image;
        // The bounds of what differs from the background: outside them the picture
        // looks like the bare form.
        const QRgb background = (form_ ? form_->style_.background : QColor(Qt::black)).rgb() & 0xffffffu;
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((row[x] & 0xffffffu) == background)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        content_ = right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }
    return bitmap_;
}

float Picture::Width() const
{
    return static_cast<float>(size_.width() * screen::kTwipsPerPixel);
}

float Picture::Height() const
{
    return static_cast<float>(size_.height() * screen::kTwipsPerPixel);
}

void Picture::setLeft(float left)
{
    placeAt(left, top_);
}

void Picture::setTop(float top)
{
    placeAt(left_, top);
}

void Picture::Move(float left, float top)
{
    placeAt(left, top);
}

void Picture::placeAt(float left, float top)
{
    const QRect before = rect_;
    left_ = left;
    top_ = top;
    rect_.moveTopLeft(QPoint(toPixels(left), toPixels(top)));
    if (visible_ && form_ && rect_ != before)
        form_->pictureChanged(*this, before, rect_);
}

void Picture::setVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    if (form_)
        form_->pictureChanged(*this, rect_, rect_);
}

// ---- Timer ----

Timer::Timer(Form& form, QString name, int intervalMs, bool enabled)
    : form_(form)
    , name_(std::move(name))
    , interval_(intervalMs)
    , enabled_(enabled)
{
    if (intervalMs < 0)
        throw std::invalid_argument("a timer's Interval must be 0 or more");
    form_.timers_.push_back(this);
}

Timer::~Timer()
{
    stop();
    auto& list = form_.timers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Timer::setInterval(int ms)
{
    if (ms < 0)
        throw std::invalid_argument("a timer's Interval must be 0 or more");
    interval_ = ms;
    if (running_)
        start();
}

void Timer::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (!form_.loaded_)
        return;
    if (enabled)
        start();
    else
        stop();
}

void Timer::start()
{
    if (interval_ <= 0) {
        stop();
        return;
    }
    running_ = true;
    clock::startTimer(*this);
}

void Timer::stop()
{
    if (!running_)
        return;
    running_ = false;
    clock::stopTimer(*this);
}

// ---- Form ----

Form::Form(const FormStyle& style)
    : style_(style)
{
}

Form::~Form()
{
    for (Timer* t : timers_)
        t->stop();
    for (Picture* p : pictures_)
        p->form_ = nullptr;
    if (modalLoop_)
        modalLoop_->quit();
    takeDownWindow();
    delete pendingDelete_;
}

void Form::Load()
{
    if (loaded_ || everLoaded_)
        throw std::logic_error("a form object loads once; make a new one for the next show");
    everLoaded_ = true;
    window_ = new FormWindow(*this, style_);
    window_->setGeometry(screen::originX() + toPixels(style_.left), screen::originY() + toPixels(style_.top),
                         toPixels(style_.width), toPixels(style_.height));
    loaded_ = true;
    for (Timer* t : timers_)
        if (t->Enabled())
            t->start();
    Form_Load();
}

void Form::ShowModal()
{
    if (!everLoaded_)
        Load();
    if (!loaded_ || modalLoop_)
        return;
    window_->setWindowModality(Qt::ApplicationModal);
    window_->grabOnFirstPaint = true;
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (!loaded_)
        return;
    QEventLoop loop;
    modalLoop_ = &loop;
    loop.exec();
    modalLoop_ = nullptr;
}

void Form::Unload()
{
    if (!loaded_ || unloading_)
        return;
    unloading_ = true;
    Form_Unload();
    for (Timer* t : timers_)
        t->stop();
    loaded_ = false;
    takeDownWindow();
    unloading_ = false;
    if (modalLoop_)
        modalLoop_->quit();
}

void Form::takeDownWindow()
{
    if (!tickChanges_.empty()) {
        g_changedInTick.erase(std::remove(g_changedInTick.begin(), g_changedInTick.end(), this), g_changedInTick.end());
        tickChanges_.clear();
    }
    if (!window_)
        return;
    FormWindow* w = window_;
    window_ = nullptr;
    w->detach();
    w->releaseKeyboard();
    w->hide();
    if (w->depth > 0) {
        // Still inside one of its own events: it goes once that event is done.
        w->deleteLater();
        pendingDelete_ = w;
    } else {
        delete w;
    }
}

void Form::Move(float left, float top, float width, float height)
{
    style_.left = left;
    style_.top = top;
    style_.width = width;
    style_.height = height;
    if (window_)
        window_->setGeometry(screen::originX() + toPixels(left), screen::originY() + toPixels(top), toPixels(width),
                             toPixels(height));
}

QWidget* Form::window() const
{
    return window_;
}

const Picture* Form::pictureAt(QPoint pixel) const
{
    for (auto it = pictures_.rbegin(); it != pictures_.rend(); ++it)
        if ((*it)->Visible() && (*it)->pixelRect().contains(pixel))
            return *it;
    return nullptr;
}

void Form::pictureChanged(const Picture& picture, const QRect& before, const QRect& after)
{
    if (!window_)
        return;
    if (clock::delivering() && window_->drawsDirectly()) {
        // Gathered over the tick and drawn once its handlers are done (drawTickChanges).
        // With no other picture near, only what the picture shows besides the background
        // changes: its margins are the background colour wherever it is.
        const QRect span = before | after;
        const bool alone = std::none_of(pictures_.begin(), pictures_.end(), [&](const Picture* other) {
            return other != &picture && other->visible_ && other->rect_.intersects(span);
        });
        const QRect all = window_->rect();
        const QRect offset = alone ? picture.content_ : QRect(QPoint(0, 0), picture.size_);
        const QRect b = offset.translated(before.topLeft()) & all;
        const QRect a = offset.translated(after.topLeft()) & all;
        if (b.isEmpty() && a.isEmpty())
            return;
        if (tickChanges_.empty())
            g_changedInTick.push_back(this);
        // The new place first: a moving picture's area is then its new place and the strip it left.
        tickChanges_.add(a);
        tickChanges_.add(b);
        return;
    }
    window_->update(before);
    if (after != before)
        window_->update(after);
}

void Form::drawTickChanges()
{
    for (Form* form : g_changedInTick) {
        if (form->window_)
            form->window_->drawNow(form->tickChanges_);
        form->tickChanges_.clear();
    }
    g_changedInTick.clear();
}

QImage loadPicture(const QString& name, QSize fallbackSize)
{
    QImage image(QStringLiteral(":/pictures/") + name + QStringLiteral(".bmp"));
    if (image.isNull()) {
        image = QImage(fallbackSize, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace platform::forms

#pragma once
// An area as rectangles that do not overlap: what a tick changed, or what is still to be
// drawn of a repaint. QRegion does the same with an allocation for every operation; a
// tick moves a picture or two, so a short list that keeps its storage does it cheaper.

#include <QRect>
#include <QRegion>

#include <span>
#include <vector>

namespace platform::forms {

class RectSet {
public:
    // Adds what of r is not in the set yet.
    void add(const QRect& r)
    {
        if (r.isEmpty())
            return;
        std::erase_if(rects_, [&](const QRect& e) { return r.contains(e); });
        pieces_.assign(1, r);
        for (const QRect& e : rects_) {
            spare_.clear();
            for (const QRect& p : pieces_)
                subtract(p, e, spare_);
            pieces_.swap(spare_);
            if (pieces_.empty())
                return;
        }
        rects_.insert(rects_.end(), pieces_.begin(), pieces_.end());
    }

    // Takes r out of the set; appends the parts of the set that r covered to covered.
    void takeOut(const QRect& r, std::vector<QRect>& covered)
    {
        spare_.clear();
        for (const QRect& e : rects_) {
            const QRect common = e & r;
            if (common.isEmpty()) {
                spare_.push_back(e);
                continue;
            }
            covered.push_back(common);
            subtract(e, r, spare_);
        }
        rects_.swap(spare_);
    }

    void assign(std::span<const QRect> rects) { rects_.assign(rects.begin(), rects.end()); }
    void clear() { rects_.clear(); }
    bool empty() const { return rects_.empty(); }
    std::span<const QRect> rects() const { return rects_; }
    QRegion region() const
    {
        QRegion r;
        for (const QRect& e : rects_)
            r += e;
        return r;
    }

    // Appends a minus b: up to four rectangles, the bands above and below b, then the
    // parts left and right of it.
    static void subtract(const QRect& a, const QRect& b, std::vector<QRect>& out)
    {
        const QRect i = a & b;
        if (i.isEmpty()) {
            out.push_back(a);
            return;
        }
        if (i.top() > a.top())
            out.emplace_back(a.left(), a.top(), a.width(), i.top() - a.top());
        if (i.bottom() < a.bottom())
            out.emplace_back(a.left(), i.bottom() + 1, a.width(), a.bottom() - i.bottom());
        if (i.left() > a.left())
            out.emplace_back(a.left(), i.top(), i.left() - a.left(), i.height());
        if (i.right() < a.right())
            out.emplace_back(i.right() + 1, i.top(), a.right() - i.right(), i.height());
    }

private:
    std::vector<QRect> rects_, pieces_, spare_;
};

} // namespace platform::forms

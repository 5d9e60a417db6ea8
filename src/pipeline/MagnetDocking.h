#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the floating download list sits against the main window: docked to one of its four edges
// at an offset along that edge, or free. The window feeds it the two rectangles and moves itself
// to the answer; the docked edge and offset are remembered in the settings store.
class TMagnetDocking {
public:
    enum EMagnetFlag { KNone = -1, KAbove = 0, KRight = 1, KBelow = 2, KLeft = 3 };
    // Distance in pixels within which an edge snaps.
    static constexpr int KMagnetSize = 10;

    // The docked edge and offset stored last.
    void Load();

    int MagnetFlag() const { return FMagnetFlag; }
    int MagnetPos() const { return FMagnetPos; }

    // Where the list window goes now that the main window is at mainRect; nothing when it is not
    // docked (then the caller re-evaluates with UpdateSetting).
    std::optional<QPoint> UpdatePos(const QRect& mainRect, const QSize& ownSize) const;
    // Where the list window opens: beside the main window's right edge, on its left side when the
    // screen has no room on the right, and never outside the screen's area.
    static QPoint OpeningPos(const QRect& mainRect, const QSize& ownSize, const QRect& screen);
    // Re-evaluates the docking after the list window itself moved to ownRect: docks it to the
    // first edge within the snap distance (stored at once) or frees it. Answers where the list
    // window goes, which is ownRect's own place when it stays free.
    QPoint UpdateSetting(const QRect& ownRect, const QRect& mainRect);

private:
    void Dock(int iFlag, int iPos);

    int FMagnetFlag = KNone;
    int FMagnetPos = 0;
};

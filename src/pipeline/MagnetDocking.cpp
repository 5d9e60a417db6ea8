/*
 * Places the floating list window against the main window and keeps the docked edge and its offset
 * along that edge in two members, mirrored to the settings store. Load reads both back, and
 * UpdatePos follows a moving main window from them. UpdateSetting runs after the list itself
 * moved: it snaps the list to the first near edge and stores that through Dock, or clears the edge
 * in memory only. OpeningPos is static and reads no stored state.
 */
#include "pipeline/MagnetDocking.h"

#include <algorithm>
#include <cstdlib>

#include "framework/KrSettings.h"
#include "pipeline/PipelineKeys.h"

namespace {

// Spans from a to a + aLength and from b to b + bLength share at least one coordinate.
bool SpansOverlap(int a, int aLength, int b, int bLength) {
    // Touching ends count as overlap: a = 0, aLength = 10, b = 10, bLength = 5 give 0 <= 15 and 10
    // <= 10, so true.
    return a <= b + bLength && b <= a + aLength;
}

bool Near(int a, int b) {
    // The test is strict: edges 9 pixels apart snap, but edges 10 apart do not.
    return std::abs(a - b) < TMagnetDocking::KMagnetSize;
}

}  // namespace

void TMagnetDocking::Load() {
    TKrSettings* settings = GlobalSettings();
    FMagnetFlag = settings->GetSettingInteger(PipelineKeys::MagnetFlag);
    FMagnetPos = settings->GetSettingInteger(PipelineKeys::MagnetPos);
}

std::optional<QPoint> TMagnetDocking::UpdatePos(const QRect& mainRect, const QSize& ownSize) const {
    const int left = mainRect.x();
    const int top = mainRect.y();
    switch (FMagnetFlag) {
        case KAbove:
            return QPoint(left + FMagnetPos, top - ownSize.height());
        case KRight:
            return QPoint(left + mainRect.width(), top + FMagnetPos);
        case KBelow:
            return QPoint(left + FMagnetPos, top + mainRect.height());
        case KLeft:
            return QPoint(left - ownSize.width(), top + FMagnetPos);
        // KNone, or any stored number that is not one of the four edges, gives no position.
        default:
            return std::nullopt;
    }
}

QPoint TMagnetDocking::OpeningPos(const QRect& mainRect, const QSize& ownSize,
                                  const QRect& screen) {
    const int iScreenRight = screen.x() + screen.width();
    int x = mainRect.x() + mainRect.width();
    // The left side is taken only when the whole list fits there. With a screen from 0 to 1920,
    // the main window at x 1200 with width 600, and a list 300 wide, x is 1800; 2100 > 1920 and
    // 1200 - 300 = 900 >= 0, so x becomes 900.
    if (x + ownSize.width() > iScreenRight && mainRect.x() - ownSize.width() >= screen.x()) {
        x = mainRect.x() - ownSize.width();
    }
    // Too wide a main window leaves room on neither side: the list covers part of it instead.
    x = std::clamp(x, screen.x(), std::max(screen.x(), iScreenRight - ownSize.width()));
    const int y = std::clamp(mainRect.y(), screen.y(),
                             std::max(screen.y(), screen.y() + screen.height() - ownSize.height()));
    return QPoint(x, y);
}

QPoint TMagnetDocking::UpdateSetting(const QRect& ownRect, const QRect& mainRect) {
    const int ownLeft = ownRect.x();
    const int ownTop = ownRect.y();
    const int mainLeft = mainRect.x();
    const int mainTop = mainRect.y();
    const bool bVertical = SpansOverlap(ownTop, ownRect.height(), mainTop, mainRect.height());
    const bool bHorizontal = SpansOverlap(ownLeft, ownRect.width(), mainLeft, mainRect.width());
    // Edges are tried left, right, above, then below, and the first match wins. The stored offset
    // may be negative, and only the coordinate across the edge is snapped.
    if (bVertical && Near(ownLeft + ownRect.width(), mainLeft)) {
        Dock(KLeft, ownTop - mainTop);
        return QPoint(mainLeft - ownRect.width(), ownTop);
    }
    if (bVertical && Near(ownLeft, mainLeft + mainRect.width())) {
        Dock(KRight, ownTop - mainTop);
        return QPoint(mainLeft + mainRect.width(), ownTop);
    }
    if (bHorizontal && Near(ownTop + ownRect.height(), mainTop)) {
        Dock(KAbove, ownLeft - mainLeft);
        return QPoint(ownLeft, mainTop - ownRect.height());
    }
    if (bHorizontal && Near(ownTop, mainTop + mainRect.height())) {
        Dock(KBelow, ownLeft - mainLeft);
        return QPoint(ownLeft, mainTop + mainRect.height());
    }
    // A free window is not remembered: the next start docks it again at the stored edge.
    FMagnetFlag = KNone;
    return ownRect.topLeft();
}

void TMagnetDocking::Dock(int iFlag, int iPos) {
    FMagnetFlag = iFlag;
    FMagnetPos = iPos;
    TKrSettings* settings = GlobalSettings();
    settings->SetSettingInteger(PipelineKeys::MagnetFlag, iFlag);
    settings->SetSettingInteger(PipelineKeys::MagnetPos, iPos);
}

#include "ui/WebEngineFlags.h"

#include <QByteArrayList>
#include <QtGlobal>

namespace {

const char kVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
const QByteArray kDisableFeatures = QByteArrayLiteral("--disable-features=");

// flags with the features added to its --disable-features list (one list, each feature once);
// every other switch stays as it was.
QByteArray WithDisabledFeatures(const QByteArray& flags, const QByteArrayList& features) {
    QByteArrayList switches;
    QByteArrayList disabled;
    const auto disable = [&disabled](const QByteArrayList& list) {
        for (const QByteArray& feature : list) {
            if (!feature.isEmpty() && !disabled.contains(feature)) {
                disabled.append(feature);
            }
        }
    };
    for (const QByteArray& item : flags.simplified().split(' ')) {
        if (item.startsWith(kDisableFeatures)) {
            disable(item.mid(kDisableFeatures.size()).split(','));
        } else if (!item.isEmpty()) {
            switches.append(item);
        }
    }
    disable(features);
    if (!disabled.isEmpty()) {
        switches.append(kDisableFeatures + disabled.join(','));
    }
    return switches.join(' ');
}

}  // namespace

namespace WebEngineFlags {

void Append(const QByteArray& switches) {
    QByteArray flags = qgetenv(kVariable);
    flags.append(flags.isEmpty() ? "" : " ").append(switches);
    qputenv(kVariable, flags);
}

void KeepMediaSessionToTheProgram() {
    // Chromium's media session service puts an MPRIS player of its own on the bus for every
    // page that plays; its hardware media key handling grabs the keys for it.
    qputenv(kVariable,
            WithDisabledFeatures(qgetenv(kVariable), {QByteArrayLiteral("HardwareMediaKeyHandling"),
                                                      QByteArrayLiteral("MediaSessionService")}));
}

}  // namespace WebEngineFlags

#include "TreeImages.h"

#include "core/AnalysisTree.h"

// Resources compiled into a static library have to be registered by hand, and
// outside any namespace.
static void InitIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace {

QString ImageFile(int image) {
    return QStringLiteral(":/icons/tree%1.svg").arg(image, 2, 10, QLatin1Char('0'));
}

}  // namespace

TreeImages::TreeImages() {
    InitIconResources();
}

bool TreeImages::InRange(int image) {
    return image >= 0 && image < ostrel::kTreeImageCount;
}

QIcon TreeImages::Icon(int image, int selected_image) const {
    if (!InRange(image)) return {};
    const quint32 key = static_cast<quint32>(image) << 16 | static_cast<quint16>(selected_image);
    auto it = cache_.constFind(key);
    if (it != cache_.constEnd()) return *it;

    QIcon icon;
    const QSize size(kSize, kSize);
    icon.addFile(ImageFile(image), size, QIcon::Normal);
    // Without a selected image of its own a node keeps its picture when selected.
    icon.addFile(ImageFile(InRange(selected_image) ? selected_image : image), size,
                 QIcon::Selected);
    cache_.insert(key, icon);
    return icon;
}

QIcon TreeImages::AppIcon() {
    InitIconResources();
    return QIcon(QStringLiteral(":/icons/ostrel.svg"));
}

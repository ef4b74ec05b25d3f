// The 18 pictures of the analysis tree (16 x 16, from SVG so that they stay
// sharp on high-density screens) and the application icon.
#pragma once

#include <QHash>
#include <QIcon>

class TreeImages {
  public:
    static constexpr int kSize = 16;

    TreeImages();
    // The icon of a node: `image` normally, `selected_image` while the node is
    // selected (the normal one when that is outside 0 to 17). A null icon when
    // `image` is outside 0 to 17.
    QIcon Icon(int image, int selected_image) const;

    static QIcon AppIcon();

  private:
    static bool InRange(int image);
    mutable QHash<quint32, QIcon> cache_;
};

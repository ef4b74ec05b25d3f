// The window is laid out in twips (1/1440 inch, 15 to a pixel at 96 dpi); Qt
// scales device-independent pixels on high-density screens by itself.
#pragma once

#include <QRect>

namespace twips {

constexpr int Px(int twips) {
    return twips / 15;
}
constexpr QRect Rect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

}  // namespace twips

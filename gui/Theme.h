// The window's colours: the desktop's own palette, or a light or a dark one of
// the program's choosing. Widgets take their colours from the palette; the few
// that draw a look of their own (the banner, the hex pane) ask IsDark for their
// dark counterparts.
#pragma once

#include <QPalette>
#include <QString>

enum class Theme { System, Light, Dark };

// The settings' word for a theme and back ("system", "light", "dark"); an unknown
// word is the desktop's.
QString ThemeName(Theme theme);
Theme ThemeFromName(const QString& name);

// Applies a theme to the application. The desktop's style and palette are noted on
// the first call, so that choosing System later brings them back.
void ApplyTheme(Theme theme);

// The palette the program uses for the dark theme.
QPalette DarkPalette();

// A palette whose windows are dark (light text on dark ground).
bool IsDark(const QPalette& palette);

#pragma once

#include <QSize>

class QQuickView;

// The program's fixed-size windows (settings, onboarding): a tool window with no taskbar entry,
// the program's dark background, the root item sized to the view, and centred on the screen
// under the pointer. `buttons` are the title-bar buttons beyond the title.
void setUpFixedToolWindow(QQuickView& window, QSize size, Qt::WindowFlags buttons);

// The program's icon, and a style that reads the toolbar-extension icons
// only when they are first drawn. Both keep the image-format plugins from
// being loaded before the window's first paint: Qt reads an image file by
// first asking every such plugin (and so loading each) whether it reads it,
// unless the reader is told the format and not to detect it.
#pragma once

#include <QIcon>
#include <QProxyStyle>

// ":/kalvex/kalvex.png", read as PNG without asking the plugins.
QIcon ProgramIcon();

// The application's style with the toolbar-extension icons (which a menu
// bar asks for when it is made, for a button that shows only when its
// menus do not fit) read from the style when first drawn or measured. Every
// other icon and metric is the style's own.
class DeferredExtensionIconStyle : public QProxyStyle {
    Q_OBJECT

  public:
    // Wraps `base` (the application's style), which it then owns.
    explicit DeferredExtensionIconStyle(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

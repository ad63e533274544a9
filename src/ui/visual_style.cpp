/*
 * Sets the program's look once for the whole application: the Fusion style and a single palette of
 * light slate colours, with grey text for disabled controls.
 */
#include "visual_style.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

void apply_visual_style(QApplication& app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(0xE6, 0xEA, 0xEF);
    // setColor without a group sets the colour for the active, inactive and disabled groups alike.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, QColor(0x1E, 0x25, 0x2D));
    p.setColor(QPalette::Base, QColor(0xFB, 0xFC, 0xFD));
    p.setColor(QPalette::AlternateBase, QColor(0xEE, 0xF1, 0xF5));
    p.setColor(QPalette::Text, QColor(0x1E, 0x25, 0x2D));
    p.setColor(QPalette::Button, QColor(0xDC, 0xE2, 0xE9));
    p.setColor(QPalette::ButtonText, QColor(0x1E, 0x25, 0x2D));
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xF2, 0xF4, 0xF7));
    p.setColor(QPalette::Mid, QColor(0xA9, 0xB4, 0xC2));
    p.setColor(QPalette::Dark, QColor(0x70, 0x80, 0x90));
    p.setColor(QPalette::Shadow, QColor(0x3A, 0x44, 0x50));
    p.setColor(QPalette::Highlight, QColor(0x4A, 0x6F, 0x94));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFB, 0xE0));
    p.setColor(QPalette::ToolTipText, Qt::black);
    // These come after the all-group settings above, so they replace only the disabled text
    // colours.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8A, 0x94, 0xA0));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8A, 0x94, 0xA0));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8A, 0x94, 0xA0));
    app.setPalette(p);
}

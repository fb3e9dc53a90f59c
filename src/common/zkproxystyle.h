#pragma once

#include <QProxyStyle>

// A click anywhere on a slider moves it straight to that position. A disabled control shows its
// icon faded: the skins' light icons on dark bars look alike otherwise.
class ZkProxyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    static constexpr qreal kDisabledIconOpacity = 0.35;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap &pixmap, const QStyleOption *option) const override;
};

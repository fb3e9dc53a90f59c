#pragma once

#include "widget_dialogbase.h"

class QLabel;

// The contact picture; the French picture for every language setting but the first.
class ContactUs : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit ContactUs(QWidget *parent = nullptr);

    // Icon name shown for a "function-customize/LanguageCurrent" value.
    static QString pictureName(uint languageCurrent);
    QString shownPicture() const { return m_picture; }

private:
    QLabel *m_label;
    QString m_picture;
};

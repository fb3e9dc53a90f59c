#pragma once

#include "widgets/widget_dialogbase.h"

class QLabel;

// The about box: program icon, name and version, and the contact line of one edition.
class About : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr QSize kFixedSize{400, 150};
    static constexpr int kIconSize = 48;

    explicit About(QWidget *parent = nullptr);

    QLabel *iconLabel() const { return m_pIcon; }
    QLabel *nameLabel() const { return m_pCompany; }
    QLabel *versionLabel() const { return m_pVersion; }
    QLabel *emailLabel() const { return m_pEmail; }

    // The running program named as the texts name it (programDisplayName).
    static QString programName(const QString &filePath);
    // The folder of the program file, ending in "/".
    static QString programFolder(const QString &filePath);
    // UI text 0 + " : " + the program name.
    static QString nameLine(const QString &filePath);
    // UI text 1 followed by the configured version ("1.0.0" without one).
    static QString versionLine();

private:
    QLabel *m_pIcon;
    QLabel *m_pCompany;
    QLabel *m_pVersion;
    QLabel *m_pEmail;
};

// The about box of the teal skin: name and version at the bottom of a larger box.
class About_VORNIK : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr QSize kFixedSize{477, 300};

    explicit About_VORNIK(QWidget *parent = nullptr);
    QLabel *nameLabel() const { return m_pCompany; }
    QLabel *versionLabel() const { return m_pVersion; }

private:
    QLabel *m_pCompany;
    QLabel *m_pVersion;
};

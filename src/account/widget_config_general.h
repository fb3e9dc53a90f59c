#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class ZkComboBox;

// General page of the client settings: language (used from the next start), log keeping,
// audio options, the remembered login and the live-view start options. It only shows values;
// the dialog's Save writes them.
class Widget_Config_General : public QWidget
{
    Q_OBJECT
public:
    // Language bits offered at most (the mask is 32 bits wide).
    static constexpr int kLanguageBits = 32;

    explicit Widget_Config_General(QWidget *parent = nullptr);

    // The bit of the selected language; 1 (English) when the list is empty.
    uint selectedLanguage() const;
    int logKeepingIndex() const;
    bool multiSound() const;
    bool autoOpenSound() const;
    bool rememberLogin() const;
    bool liveViewStatus() const;
    bool autoLive() const;
    void setRememberLogin(bool on);

    // The page's defaults, shown without writing anything.
    void setDefaults();

    ZkComboBox *languageBox() const { return m_languageBox; }
    ZkComboBox *logKeepingBox() const { return m_logKeepingBox; }
    QCheckBox *multiSoundBox() const { return m_multiSound; }
    QCheckBox *autoOpenSoundBox() const { return m_autoOpenSound; }
    QCheckBox *rememberBox() const { return m_remember; }
    QCheckBox *liveViewStatusBox() const { return m_liveViewStatus; }
    QCheckBox *autoLiveBox() const { return m_autoLive; }

public slots:
    void Languageboxtip(const QString &text);
    void LogKTimeboxtip(const QString &text);

private:
    void fillLanguages();

    ZkComboBox *m_languageBox;
    ZkComboBox *m_logKeepingBox;
    QCheckBox *m_multiSound;
    QCheckBox *m_autoOpenSound;
    QCheckBox *m_remember;
    QCheckBox *m_liveViewStatus;
    QCheckBox *m_autoLive;
};

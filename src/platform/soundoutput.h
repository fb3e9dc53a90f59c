#pragma once

#include <QObject>
#include <QString>

class QSoundEffect;

// Plays short sound files (alarm sounds). Where the machine has no audio output it falls back to
// a silent backend that keeps the same state, so callers behave the same with or without sound.
class SoundOutput : public QObject
{
    Q_OBJECT
public:
    explicit SoundOutput(QObject *parent = nullptr);
    ~SoundOutput() override;

    // True when a real audio output exists.
    static bool isAvailable();

    // Plays the file once, or until stop() when looping. False for a missing file.
    bool play(const QString &filePath, bool loop = false);
    void stop();
    bool isPlaying() const;
    QString currentFile() const { return m_file; }
    bool isSilent() const { return m_effect == nullptr; }

private:
    QSoundEffect *m_effect = nullptr;
    QString m_file;
    bool m_silentPlaying = false;
};

/*
 * Plays one sound file at a time through QSoundEffect, or just tracks the playing state when there
 * is no audio output. The constructor makes that choice once: a null m_effect means silent for the
 * object's whole life, and the other methods branch on it.
 */
#include "soundoutput.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

SoundOutput::SoundOutput(QObject *parent)
    : QObject(parent)
{
    if (isAvailable())
        m_effect = new QSoundEffect(this);
}

SoundOutput::~SoundOutput() = default;

bool SoundOutput::isAvailable()
{
    // Being set is enough; the variable's value is not looked at.
    if (qEnvironmentVariableIsSet("ORVADEX_SILENT_AUDIO"))
        return false;
    return !QMediaDevices::audioOutputs().isEmpty();
}

bool SoundOutput::play(const QString &filePath, bool loop)
{
    if (filePath.isEmpty() || !QFileInfo(filePath).isFile())
        return false;
    m_file = filePath;
    if (!m_effect) {
        m_silentPlaying = true;
        return true;
    }
    m_effect->stop();
    m_effect->setSource(QUrl::fromLocalFile(filePath));
    m_effect->setLoopCount(loop ? QSoundEffect::Infinite : 1);
    m_effect->play();
    return true;
}

void SoundOutput::stop()
{
    m_silentPlaying = false;
    if (m_effect)
        m_effect->stop();
}

bool SoundOutput::isPlaying() const
{
    return m_effect ? m_effect->isPlaying() : m_silentPlaying;
}

/*
 * Plays and records 16-bit mono sound through Qt, keeping the Qt audio objects on a thread owned
 * by each output or input. Callers stay on their own thread: write() scales the samples into a
 * fresh buffer and queues it to the holder, which opens the sink when the first buffer arrives.
 * Recording runs the other way, from the device's readyRead through a byte buffer to the packet
 * callback. Both destructors delete the holder on its thread while the event loop still runs, then
 * quit and wait.
 */
#include "audiooutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QByteArray>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>

namespace orvadex::play {

namespace {

class SilentOutput : public AudioOutput
{
public:
    bool isSilent() const override { return true; }
    void write(const int16_t *, size_t count, uint32_t) override { m_samples += count; }
};

// Lives on a thread with an event loop of its own, as the Qt audio sink needs one.
class SinkHolder : public QObject
{
public:
    // Opens the sink on first use and again when the rate changes, so blocks of 8000 Hz followed
    // by one of 16000 Hz replace it once. Runs on the holder's thread, which makes that thread the
    // sink's owner.
    void play(const QByteArray &data, int rate)
    {
        if (!m_sink || m_rate != rate) {
            delete m_sink;
            QAudioFormat format;
            format.setSampleRate(rate);
            format.setChannelCount(1);
            format.setSampleFormat(QAudioFormat::Int16);
            m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format, this);
            m_device = m_sink->start();
            m_rate = rate;
        }
        if (m_device)
            m_device->write(data);
    }

private:
    QAudioSink *m_sink = nullptr;
    // Owned by the sink; the QPointer turns null when the sink deletes it.
    QPointer<QIODevice> m_device;
    int m_rate = 0;
};

class DeviceOutput : public AudioOutput
{
public:
    DeviceOutput()
    {
        // Has no parent, because Qt refuses to move an object with a parent to another thread.
        m_holder = new SinkHolder;
        m_holder->moveToThread(&m_thread);
        m_thread.start();
    }
    ~DeviceOutput() override
    {
        // Queued behind the blocks already posted, so those reach play() before the holder goes.
        // Calling this from m_thread would deadlock.
        QMetaObject::invokeMethod(m_holder, [h = m_holder] { delete h; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool isSilent() const override { return false; }
    void write(const int16_t *samples, size_t count, uint32_t rate) override
    {
        QByteArray data(int(count * 2), Qt::Uninitialized);
        auto *out = reinterpret_cast<int16_t *>(data.data());
        // Read once, so one block has one gain; mute leaves the stored volume alone. At volume 50
        // a sample of -2000 becomes -2000 * 50 / 100 = -1000.
        const int gain = m_mute ? 0 : m_volume.load();
        for (size_t i = 0; i < count; ++i)
            out[i] = int16_t(int(samples[i]) * gain / 100);
        // The lambda holds its own QByteArray, so the caller may reuse samples as soon as write()
        // returns.
        QMetaObject::invokeMethod(m_holder, [h = m_holder, data, rate] { h->play(data, int(rate)); },
                                  Qt::QueuedConnection);
        // Counts samples when they are queued, muted ones included, not when the device has played
        // them.
        m_samples += count;
    }

private:
    QThread m_thread;
    SinkHolder *m_holder = nullptr;
};

// Reads the microphone on a thread with an event loop of its own and cuts the samples into
// packets of the talk's size.
class SourceHolder : public QObject
{
public:
    SourceHolder(uint32_t rate, size_t packetSamples, AudioInput::Packet packet)
        : m_rate(rate), m_packetBytes(packetSamples * 2), m_packet(std::move(packet))
    {
    }

    void start()
    {
        QAudioFormat format;
        format.setSampleRate(int(m_rate));
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_source = new QAudioSource(QMediaDevices::defaultAudioInput(), format, this);
        m_device = m_source->start();
        if (m_device)
            QObject::connect(m_device, &QIODevice::readyRead, this, [this] { read(); });
    }

    void stop()
    {
        if (m_source)
            m_source->stop();
    }

private:
    // Device reads need not match packet borders, so the rest waits in m_pending. With packets of
    // 160 samples (320 bytes), 700 pending bytes give two packets and leave 60.
    void read()
    {
        if (!m_device)
            return;
        m_pending += m_device->readAll();
        while (size_t(m_pending.size()) >= m_packetBytes) {
            // The callback runs on the holder's thread, and its pointer holds only during the
            // call, as the remove() below changes the buffer.
            m_packet(reinterpret_cast<const int16_t *>(m_pending.constData()), m_packetBytes / 2);
            m_pending.remove(0, qsizetype(m_packetBytes));
        }
    }

    uint32_t m_rate;
    size_t m_packetBytes;
    AudioInput::Packet m_packet;
    QAudioSource *m_source = nullptr;
    QPointer<QIODevice> m_device;
    QByteArray m_pending;
};

class DeviceInput : public AudioInput
{
public:
    DeviceInput(uint32_t rate, size_t packetSamples, Packet packet)
    {
        m_holder = new SourceHolder(rate, packetSamples, std::move(packet));
        m_holder->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(m_holder, [h = m_holder] { h->start(); }, Qt::QueuedConnection);
    }
    // Must not be called from the packet callback: that runs on m_thread, and the blocking call
    // would wait for itself.
    ~DeviceInput() override
    {
        // After this returns no packet is delivered any more.
        QMetaObject::invokeMethod(m_holder, [h = m_holder] { h->stop(); delete h; },
                                  Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    SourceHolder *m_holder = nullptr;
};

} // namespace

bool AudioInput::silentBySetting()
{
    // Only the variable's presence counts, so a value of "0" also switches sound off.
    return qEnvironmentVariableIsSet("ORVADEX_SILENT_AUDIO");
}

bool AudioInput::deviceAvailable()
{
    if (!QCoreApplication::instance() || silentBySetting())
        return false;
    return !QMediaDevices::defaultAudioInput().isNull();
}

// Null also when sound is switched off; silentBySetting() tells the caller which case it is.
std::unique_ptr<AudioInput> AudioInput::create(uint32_t sampleRate, size_t packetSamples, Packet packet)
{
    if (!deviceAvailable())
        return nullptr;
    return std::make_unique<DeviceInput>(sampleRate, packetSamples, std::move(packet));
}

bool AudioOutput::deviceAvailable()
{
    if (!QCoreApplication::instance() || qEnvironmentVariableIsSet("ORVADEX_SILENT_AUDIO"))
        return false;
    return !QMediaDevices::defaultAudioOutput().isNull();
}

std::unique_ptr<AudioOutput> AudioOutput::create()
{
    if (deviceAvailable())
        return std::make_unique<DeviceOutput>();
    return std::make_unique<SilentOutput>();
}

} // namespace orvadex::play

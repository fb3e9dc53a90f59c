#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace orvadex::play {

// Sound of one play instance: 16-bit mono samples to the default audio device, or to a silent
// output that keeps the same state where no device exists (servers, CI).
class AudioOutput
{
public:
    static std::unique_ptr<AudioOutput> create();
    static bool deviceAvailable();

    virtual ~AudioOutput() = default;
    virtual bool isSilent() const = 0;
    // Plays samples at the rate; volume 0..100 and mute are applied here.
    virtual void write(const int16_t *samples, size_t count, uint32_t sampleRate) = 0;

    void setVolume(int volume) { m_volume = volume; }
    int volume() const { return m_volume; }
    void setMute(bool mute) { m_mute = mute; }
    bool mute() const { return m_mute; }
    uint64_t samplesPlayed() const { return m_samples; }

protected:
    std::atomic<int> m_volume{100};
    std::atomic<bool> m_mute{false};
    std::atomic<uint64_t> m_samples{0};
};

// Microphone of two-way talk: 16-bit mono samples from the default audio input, handed over in
// packets. Where sound is switched off (ORVADEX_SILENT_AUDIO), the caller produces silence
// instead; where the sound system cannot be reached, talk does not start.
class AudioInput
{
public:
    using Packet = std::function<void(const int16_t *samples, size_t count)>;
    // Null when there is no input device.
    static std::unique_ptr<AudioInput> create(uint32_t sampleRate, size_t packetSamples, Packet packet);
    static bool deviceAvailable();
    // Sound is switched off for this process (servers, CI): silence stands in for the microphone.
    static bool silentBySetting();
    virtual ~AudioInput() = default;
};

} // namespace orvadex::play

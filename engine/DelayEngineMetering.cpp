// Meters, lamps and the pad and loop state the panel polls. The peak
// followers run per sample at the points the echo path calls them; the
// published values are written at the end of each piece with atomic
// exchanges (counters with atomic increments). The loop snapshots are
// published by the hold and pad stages on their events.

#include "engine/DelayEngine.h"

#include <algorithm>
#include <cmath>

void DelayEngine::prepareMeters() noexcept
{
    converterPeakDecay = metering::decayFor (0.1, internalRate);
    tapPeakDecay = metering::decayFor (0.0225, internalRate);
    sidechainPeakDecay = metering::decayFor (0.05, hostRate);
    overloadPeakDecay = metering::decayFor (0.047, hostRate);
}

// The reset() share of the hold, pad and metering stages: the hold takes the
// block's state at the next piece (relatchRequest), the voice and its tail
// stop, the meters fall silent. The pad sample, the kept loop, the back
// buffer and the counters stay.
void DelayEngine::resetHoldPadAndMeters() noexcept
{
    effectiveHold = effectiveMute = false;
    holdHandled.store (false);
    previousMute = false;
    muteGain = 1.0;
    soloGain = 1.0;

    stopPadVoice();
    padFirstSample = false;
    padVoiceGain = 0.0;
    padFadeInCounter = 0.0;
    tailGain = 0.0;

    converterPeakMeter = tapPeakA = tapPeakB = 0.0;
    sidechainPeakMeter = overloadPeak = 0.0;
    fullScaleSeen = false;
    sidechainActive = false;
    overloadLamp.clear();

    publishedHeadroomDb.exchange (-120.0f);
    publishedOverloadAmber.exchange (0);
    publishedSidechainActive.exchange (0);
    publishedLevelA.exchange (0.0f);
    publishedLevelB.exchange (0.0f);
    publishedPadArmed.exchange (false);
}

//==============================================================================
// Per internal sample: the delay core's converter peak of the sample.
void DelayEngine::meterConverterPeak (double peak) noexcept
{
    if (! std::isfinite (peak))
        peak = 0.0;
    converterPeakMeter = metering::follow (converterPeakMeter, peak, converterPeakDecay);
    if (peak >= 1.0)
        fullScaleSeen = true;
}

// Per internal sample: both delay outputs after the solo and mute gains.
void DelayEngine::meterTapLevels (double a, double b) noexcept
{
    const double ua = std::abs (a), ub = std::abs (b);
    tapPeakA = metering::follow (tapPeakA, std::isfinite (ua) ? ua : 0.0, tapPeakDecay);
    tapPeakB = metering::follow (tapPeakB, std::isfinite (ub) ? ub : 0.0, tapPeakDecay);
}

// Per host sample, before OUTPUT MIX MASTER and the output chain: the
// negative excursions of the output mix (channels that do not exist come in
// as 0 and never raise the peak).
void DelayEngine::meterOverload (double mainLeft, double mainRight, double echoLeft, double echoRight) noexcept
{
    double x = std::max (std::max (-mainLeft, -mainRight), std::max (-echoLeft, -echoRight));
    if (! std::isfinite (x))
        x = 0.0;
    overloadPeak = metering::follow (overloadPeak, x, overloadPeakDecay);
    overloadLamp.update (overloadPeak);
}

// Once per piece, after the input stage: the piece's largest sidechain
// magnitude. The held peak decays over the piece's host samples.
void DelayEngine::meterSidechainPeak (double peak) noexcept
{
    if (! std::isfinite (peak))
        peak = 0.0;
    const double decay = std::pow (sidechainPeakDecay, (double) std::max (0, pieceHostSamples));
    sidechainPeakMeter = metering::follow (sidechainPeakMeter, std::abs (peak), decay);

    if (sidechainPeakMeter > 0.001)
        sidechainActive = true;
    else if (sidechainPeakMeter < 5.01e-4)
        sidechainActive = false;
    publishedSidechainActive.exchange (sidechainActive ? 1 : 0);
}

//==============================================================================
// End of the piece.
void DelayEngine::meterStage() noexcept
{
    publishMeters();
}

void DelayEngine::publishMeters() noexcept
{
    publishedHeadroomDb.exchange (metering::headroomDecibels (converterPeakMeter));
    if (fullScaleSeen)
        headroomFullScaleCount.fetch_add (1);
    fullScaleSeen = false;

    publishedOverloadAmber.exchange (overloadLamp.amber ? 1 : 0);
    if (overloadLamp.amberSeen)
        overloadAmberCount.fetch_add (1);
    if (overloadLamp.redSeen)
        overloadRedCount.fetch_add (1);
    overloadLamp.amberSeen = overloadLamp.redSeen = false;

    const bool bypassed = params.delayBypass;
    publishedLevelA.exchange (bypassed ? 0.0f : (float) tapPeakA);
    publishedLevelB.exchange (bypassed ? 0.0f : (float) tapPeakB);
    publishedPitch.exchange ((float) currentPitch);

    publishedPadArmed.exchange (padArmed);
}

// No click on a parameter change, through the built module: the host
// delivers the change between two blocks. Every change at both rates and in
// both emulations is checked in-process (tests/unit/EchoClickTests.cpp);
// here a delay-time change and the largest Delay Multiply step down, whose
// old contents replay eight times faster, show the same through a host.

#include "host/HostEchoSupport.h"
#include "support/EchoClicks.h"

namespace
{
using namespace q57test;

TEST (HostEchoClicks, NoClickOnADelayOrMultiplyChangeFromTheHost)
{
    const std::vector<Change> changes {
        { "Delay A", stepNorm (20), stepNorm (45) },
        { "Delay Multiply", choiceNorm (3, 4), choiceNorm (0, 4), 8.0 },
    };

    for (int emulation : { 1, 0 })
        expectNoClicks<hostecho::Rig> (changes, 48000.0, emulation);
}
} // namespace

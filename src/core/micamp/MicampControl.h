#pragma once

namespace orvik {

// The key arrays of the Mic/Line Amps window, named as the window names them.
enum class KeyArray { kmicline, kmute, kphase, kphantom, aoutmute };

// Its text displays: the two label arrays and the single labels.
enum class TextDisplay { mlgain, aoutgain, slot, d2a1, d2a2, d2a3 };

}  // namespace orvik

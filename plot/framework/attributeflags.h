#pragma once

namespace evplot {

// Sets (on) or clears one attribute bit in flags; true when flags changed.
inline bool setAttributeFlag(int &flags, int attribute, bool on)
{
    const int before = flags;
    flags = on ? (flags | attribute) : (flags & ~attribute);
    return flags != before;
}

} // namespace evplot

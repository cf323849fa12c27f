#pragma once

// Measurement-file bytes in the logger's layout, record by record; shared by
// the tests and the fuzz seed generator. Header-only and free of Qt and
// GoogleTest so that the seed generator can use it without the test library.

#include <cstdint>
#include <cstring>
#include <string>

namespace testbytes {

struct Vmf
{
    std::string b;

    Vmf &u8(int x) { b.push_back(char(x)); return *this; }
    Vmf &i32(std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(int((std::uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Vmf &f32(float f)
    {
        std::int32_t v;
        std::memcpy(&v, &f, 4);
        return i32(v);
    }
    // The text cut or padded with zeros to `width` bytes.
    Vmf &text(const std::string &s, std::size_t width)
    {
        std::string t = s;
        t.resize(width, '\0');
        b += t;
        return *this;
    }
    Vmf &fill(std::size_t n, int byte) { b.append(n, char(byte)); return *this; }
    static int bcd(int x) { return (x / 10) * 16 + x % 10; }

    Vmf &date(int y, int mo, int d, int h, int mi, int s)
    {
        return u8('T').u8(bcd(s)).u8(bcd(mi)).u8(bcd(h)).u8(4).u8(bcd(d)).u8(bcd(mo)).u8(bcd(y - 2000)).u8(0x0D);
    }
    Vmf &channel(char type, int id, int num, int div, const std::string &unit)
    {
        return u8(type).u8(id).i32(num).i32(div).text(unit, 5).u8(0x0D);
    }
    Vmf &reference(char type, int id, int num, int div, int rate, const std::string &unit)
    {
        return u8(type).u8(id).i32(num).i32(div).i32(rate).text(unit, 5).u8(0x0D);
    }
    Vmf &name(int id, const std::string &n) { return u8('N').u8(id).text(n, 20).text(n, 20).u8(0x0D); }
    Vmf &defaultRate(int r) { return u8('t').i32(r).u8(0x0D); }
    Vmf &marker() { return u8(0xAA).u8(0x55).u8(0xAA).u8(0x55); }
    Vmf &value(int id, std::int32_t v) { return u8(id).i32(v); }
    Vmf &value(int id, float f) { return u8(id).f32(f); }
    Vmf &end() { return u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFE); }
};

} // namespace testbytes

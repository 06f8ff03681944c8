#pragma once
// A SerialLink that hands every operation to another SerialLink: the base of
// the links that wrap the port (the trace, the program's own port).
//
// LinkStatus and RxByte travel both ways: before a call the wrapper's values
// are copied down, after it the inner link's values are copied back. So a
// read that fails leaves RxByte as the caller had it, exactly as the port
// itself does, whatever the inner link held before.

#include <cstdint>
#include <string>

#include "serial/SerialLink.h"

namespace orvik::link {

class ForwardingLink : public SerialLink {
public:
    void OpenPort(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                  std::uint8_t parity) override {
        Pass([&] { inner_->OpenPort(port, baud, dataBits, stopBits, parity); });
    }
    void OpenNamedPort(const std::string& name, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                       std::uint8_t parity) override {
        Pass([&] { inner_->OpenNamedPort(name, baud, dataBits, stopBits, parity); });
    }
    bool SetReadTimeout(std::uint32_t ms) override {
        bool accepted = false;
        Pass([&] { accepted = inner_->SetReadTimeout(ms); });
        return accepted;
    }
    void ReadByte() override {
        Pass([&] { inner_->ReadByte(); });
    }
    void WriteByte(std::uint8_t value) override {
        Pass([&] { inner_->WriteByte(value); });
    }
    void PurgeInput() override {
        Pass([&] { inner_->PurgeInput(); });
    }
    void ClosePort() override {
        Pass([&] { inner_->ClosePort(); });
    }
    bool IsOpen() const override { return inner_->IsOpen(); }

protected:
    explicit ForwardingLink(SerialLink* inner = nullptr) : inner_(inner) {}
    ForwardingLink(const ForwardingLink&) = delete;
    ForwardingLink& operator=(const ForwardingLink&) = delete;

    // For a wrapper whose inner link is one of its own members, which exist
    // only after this base.
    void SetInner(SerialLink& inner) { inner_ = &inner; }

private:
    template <class Call>
    void Pass(Call call) {
        inner_->LinkStatus = LinkStatus;
        inner_->RxByte = RxByte;
        call();
        LinkStatus = inner_->LinkStatus;
        RxByte = inner_->RxByte;
    }

    SerialLink* inner_;
};

}  // namespace orvik::link

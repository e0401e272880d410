// The methods of Magnets' default interface (_Magnets) as its form serves them.
// Containers call them by vtable or IDispatch with arguments by reference; the COM
// side (magnets_dispatch.cpp) hands them over here typed and by value, behind an
// exception barrier. A method may come before the control has its window: model
// work is done then, drawing waits for the window (SimForm::HasWindow).
// Each returns S_OK, or a failure code such as E_INVALIDARG for a refused argument.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sim {

class MagnetsMethods {
public:
    virtual HRESULT DrawAll() = 0;
    virtual HRESULT DrawMagnets() = 0;
    virtual HRESULT DrawField() = 0;
    virtual HRESULT DrawVector(std::int16_t nx, std::int16_t ny) = 0;
    virtual HRESULT FieldColor(double r, bool s, std::int32_t& color) = 0;
    virtual HRESULT CalculateMCoords(std::int16_t i) = 0;
    virtual HRESULT SwapMagnet(std::int16_t i) = 0;

protected:
    ~MagnetsMethods() = default;
};

}  // namespace sim

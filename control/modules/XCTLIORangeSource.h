#pragma once
// What a panel control lends an IO module when the design wires the two together: the ranges
// of the control, from which the module takes its own (XCTLIOModuleComponent::XupdateDSPRange).
// The panel control base implements it; the IO modules know no more of panel controls.

class XCTLIORangeSource
{
public:
    virtual ~XCTLIORangeSource() = default;

    /** The raw device values of the top and the bottom of the control's range. */
    virtual int XgetDSPMaxValue() const = 0;
    virtual int XgetDSPMinValue() const = 0;
    /** The control's own range and step, in raw display values. */
    virtual int XgetUIRawMaxValue() const = 0;
    virtual int XgetUIRawMinValue() const = 0;
    virtual int XgetUIRawStep() const = 0;
    /** A raw display value as the value the control shows. */
    virtual double XconvertDisplayRawValueToDisplayDouble(int value) = 0;
    /** Whether the control's range follows a dynamic input or output count. */
    virtual bool XisRangeFromDynamicCount() const = 0;
};

#include "output/quicktime/StandardCompressionSettings.h"

QTAtomContainer newStandardCompressionSettings(OSType subType, ComponentResult (*request)(ComponentInstance))
{
    ComponentInstance ci = nullptr;
    if (OpenADefaultComponent(FOUR_CHAR_CODE("scdi"), subType, &ci) != noErr || !ci)
        return nullptr;
    QTAtomContainer settings = nullptr;
    ComponentResult err = request(ci);
    if (err == noErr)
        err = SCGetSettingsAsAtomContainer(ci, &settings);
    CloseComponent(ci);
    if (err != noErr) {
        if (settings)
            DisposeHandle(settings);
        return nullptr;
    }
    return settings;
}

/* The device context as it crosses a C interface: an opaque handle.
 *
 * The rendering library's C exports take the program's device context as
 * an HDC; both sides are built from the same device-context library, so the
 * handle is the DeviceContext object itself. This header is valid C.
 * quarvel/oxa.h repeats the typedef word for word (it stands alone), so
 * the two must stay the same. */
#ifndef PGDI_HDC_H
#define PGDI_HDC_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pgdi_device_context_tag* HDC;

#ifdef __cplusplus
}

namespace pgdi {
class DeviceContext;
inline HDC ToHdc(DeviceContext* dc)
{
    return reinterpret_cast<HDC>(dc);
}
inline DeviceContext* FromHdc(HDC hdc)
{
    return reinterpret_cast<DeviceContext*>(hdc);
}
} // namespace pgdi
#endif

#endif

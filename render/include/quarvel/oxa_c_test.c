/* The public header, included from plain C with strict warnings. Each
 * function is declared here once more with the signature callers rely on:
 * C refuses a declaration that conflicts with the header's, so a changed
 * signature fails to compile. Nothing is called, so the library itself is
 * not needed to link this test. */
#include "quarvel/oxa.h"

#include <stdio.h>

OXA_DOCUMENT OXA_Create(void);
int OXA_Release(OXA_DOCUMENT doc);
int OXA_LoadFromStream(OXA_DOCUMENT doc, IStream* stream);
int OXA_SaveToStream(OXA_DOCUMENT doc, IStream* stream);
int OXA_LoadFromFile(OXA_DOCUMENT doc, const char16_t* path);
int OXA_SaveToFile(OXA_DOCUMENT doc, const char16_t* path);
int OXA_Unload(OXA_DOCUMENT doc);
int OXA_IsLoaded(OXA_DOCUMENT doc);
int OXA_GetPageCount(OXA_DOCUMENT doc, int* count);
int OXA_SetCurrentPage(OXA_DOCUMENT doc, int page);
int OXA_GetCurrentPage(OXA_DOCUMENT doc, int* page);
int OXA_SetDimensions(OXA_DOCUMENT doc, double width, double height);
int OXA_GetDimensions(OXA_DOCUMENT doc, double* width, double* height);
int OXA_SetScale(OXA_DOCUMENT doc, double scale);
int OXA_GetScale(OXA_DOCUMENT doc, double* scale);
int OXA_Draw(OXA_DOCUMENT doc, HDC dc, int x, int y);
int OXA_Print(OXA_DOCUMENT doc, HDC dc, int x, int y, double xFactor, double yFactor);
int OXA_SetWorkClock(OXA_WORK_STEP step);

int main(void)
{
    if (sizeof(char16_t) != 2) {
        fputs("char16_t is not a 16-bit unit\n", stderr);
        return 1;
    }
    return 0;
}

/* A C client of the installed library: built against the installed header
 * and libquarvel.so alone. It names every export, then loads the layout
 * file given as its argument and prints its page count.
 *
 *   oxa_client LAYOUT   prints "pages N" and answers 0; 1 on any failure */
#include <quarvel/oxa.h>

#include <stdio.h>
#include <string.h>

typedef void (*AnyFunction)(void);

int main(int argc, char** argv)
{
    /* Every export, by address: the installed library must define them all. */
    const AnyFunction exports[] = {
        (AnyFunction)OXA_Create,
        (AnyFunction)OXA_Draw,
        (AnyFunction)OXA_GetCurrentPage,
        (AnyFunction)OXA_GetDimensions,
        (AnyFunction)OXA_GetPageCount,
        (AnyFunction)OXA_GetScale,
        (AnyFunction)OXA_IsLoaded,
        (AnyFunction)OXA_LoadFromFile,
        (AnyFunction)OXA_LoadFromStream,
        (AnyFunction)OXA_Print,
        (AnyFunction)OXA_Release,
        (AnyFunction)OXA_SaveToFile,
        (AnyFunction)OXA_SaveToStream,
        (AnyFunction)OXA_SetCurrentPage,
        (AnyFunction)OXA_SetDimensions,
        (AnyFunction)OXA_SetScale,
        (AnyFunction)OXA_SetWorkClock,
        (AnyFunction)OXA_Unload,
    };
    char16_t path[1024];
    size_t i;
    size_t length;
    OXA_DOCUMENT doc;
    int count = -1;
    int loaded;

    for (i = 0; i < sizeof exports / sizeof exports[0]; ++i) {
        if (!exports[i]) {
            return 1;
        }
    }
    if (argc != 2 || (length = strlen(argv[1])) >= sizeof path / sizeof path[0]) {
        fputs("usage: oxa_client LAYOUT (an ASCII path)\n", stderr);
        return 1;
    }
    for (i = 0; i <= length; ++i) {
        path[i] = (char16_t)(unsigned char)argv[1][i];
    }
    doc = OXA_Create();
    if (!doc) {
        return 1;
    }
    loaded = OXA_LoadFromFile(doc, path) && OXA_IsLoaded(doc) && OXA_GetPageCount(doc, &count);
    if (!OXA_Release(doc) || !loaded) {
        return 1;
    }
    printf("pages %d\n", count);
    return 0;
}

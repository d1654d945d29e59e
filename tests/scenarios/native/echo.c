/* A native module for callnative tests: Echo returns "echo:" + its argument, Delete frees it. */
#include <stdlib.h>
#include <string.h>

char* Echo(const char* param) {
    size_t n = strlen(param);
    char* out = malloc(n + 6);
    if (!out)
        return NULL;
    memcpy(out, "echo:", 5);
    memcpy(out + 5, param, n + 1);
    return out;
}

char* Nothing(const char* param) {
    (void)param;
    return NULL;
}

void Delete(char* text) { free(text); }

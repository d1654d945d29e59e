/* A native module without Delete: its results must not be used. */
static char s_text[] = "leaked";

char* Echo(const char* param) {
    (void)param;
    return s_text;
}

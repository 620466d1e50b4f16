/* Looks like a Java runtime but lacks JNI_CreateJavaVM. */
#include <jni.h>

JNIEXPORT jint JNICALL JNI_GetCreatedJavaVMs(JavaVM** vmBuffer, jsize bufferLength, jsize* count)
{
    (void)vmBuffer;
    (void)bufferLength;
    *count = 0;
    return JNI_OK;
}

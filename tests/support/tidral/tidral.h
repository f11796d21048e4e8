/* Tidral: takes over the provisioning file that the registration window downloaded. */
#ifndef TIDRAL_H
#define TIDRAL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Results of Tidral. The registration window does not look at them; they serve other callers. */
#define TIDRAL_OK 0           /* the file exists and reads as an INI-style provisioning file */
#define TIDRAL_BAD_ARGUMENT 1 /* a null or empty text */
#define TIDRAL_UNREADABLE 2   /* the file is missing, not a regular file or cannot be read */
#define TIDRAL_NOT_INI 3      /* the file is empty, too large, binary or not INI-style */

/* address: the address the file was fetched from; path: the full path of the file. The file is
 * left where it is. */
int Tidral(const char* address, const char* path);

#ifdef __cplusplus
}
#endif

#endif

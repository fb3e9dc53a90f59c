// The compiled-in skin lives in this library's resource objects.

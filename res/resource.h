// Resource and control identifiers.
#ifndef RESOURCE_H
#define RESOURCE_H
#endif

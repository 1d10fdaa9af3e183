/* Added to the linker's own script for the shipped 32-bit installer: the unwind tables of the libraries it links
   (zlib's, the toolchain's) are left out, as no exception ever passes through that code and, without the C run-time's
   start-up code, nothing registers the tables with an unwinder. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) }
}
INSERT BEFORE .text;

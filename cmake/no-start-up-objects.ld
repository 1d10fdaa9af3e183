/* Added to the linker's own script for the installer: it starts at its own entry point, which runs no start-up code,
   so an object that would need building before that (a global with a constructor) stops the link instead of being
   left unbuilt. */
SECTIONS
{
  .ctors.check : { *(.ctors) *(.ctor) *(SORT_BY_NAME(.ctors.*)) }
}
INSERT BEFORE .text;
ASSERT(SIZEOF(.ctors.check) == 0, "a global object needs building at start, but the installer runs no start-up code");

// The precompiled header's own translation unit; the tests reuse what it builds.

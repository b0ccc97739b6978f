# Sizes the bundled engine answers to; all of them use the one bundled model.
_BUNDLED_SIZES = ("tiny.en", "tiny", "base.en", "base", "small.en", "small")


def available_models():
    return list(_BUNDLED_SIZES)

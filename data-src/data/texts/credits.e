KORVANE - THE VELMIRA WAR

Design
Tamsin Arroway
Oded Velkar

Programming
Brannoch Fell
Ilse Marrow
Quentin Sarrat

Art
Ysolde Kern
Marek Dunholm

Music and Sound
Corvin Ashe

Demo Campaign
Lira Tessenfeld


Testing
The whole team

Thanks for playing
